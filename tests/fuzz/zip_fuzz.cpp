// The ZIP reader over any archive: whatever the directory, the names and the compressed data
// claim, every file and folder it makes lies inside the destination, none is a link, and it
// never writes more than the cap.
#include <algorithm>
#include <fstream>

#include "engine/zip.h"
#include "fuzz_check.h"

using namespace velmaro;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kCap = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The destination sits two levels down, so a name that climbs out would land in the scratch
  // folder, where it is seen.
  const fs::path root = fuzz::scratch_folder();
  const fs::path archive = root / "in.zip";
  const fs::path dest = root / "a" / "dest";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::create_directories(dest);

  auto r = engine::extract_zip(archive.string(), dest.string(), kCap);
  if (!r) FUZZ_CHECK(!r.error().empty());

  uint64_t written = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    const fs::path& p = e.path();
    FUZZ_CHECK(!e.is_symlink());
    if (p == archive || p == root / "a" || p == dest) continue;
    auto [d, rest] = std::mismatch(dest.begin(), dest.end(), p.begin(), p.end());
    FUZZ_CHECK(d == dest.end());  // inside the destination
    if (e.is_regular_file()) written += e.file_size();
  }
  FUZZ_CHECK(written <= kCap);
  fs::remove_all(root / "a");
  return 0;
}

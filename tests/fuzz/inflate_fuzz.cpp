// Our inflater against zlib on any raw Deflate stream: what zlib accepts ours accepts, with the
// same bytes. Deflate64 mode must never crash or run past its input.
#include <zlib.h>
#include <algorithm>
#include <optional>

#include <cstring>
#include <vector>

#include "engine/deflate64.h"
#include "fuzz_check.h"

using namespace velmaro;

namespace {

constexpr size_t kLimit = 256 << 10;

struct Run {
  bool ok = false;
  std::string out;
};

Run ours(const uint8_t* data, size_t size, bool deflate64) {
  size_t at = 0;
  Run run;
  auto read = [&](uint8_t* buf, size_t n) -> long {
    size_t k = std::min(n, size - at);
    std::memcpy(buf, data + at, k);
    at += k;
    return static_cast<long>(k);
  };
  auto write = [&](const uint8_t* p, size_t n) {
    if (run.out.size() + n > kLimit) return false;
    run.out.append(reinterpret_cast<const char*>(p), n);
    return true;
  };
  auto r = engine::inflate_stream(read, write, deflate64);
  FUZZ_CHECK(r.written == run.out.size());
  run.ok = r.ok;
  return run;
}

// zlib's verdict, or nullopt when its output would pass the limit.
std::optional<Run> zlib(const uint8_t* data, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  Run run;
  std::vector<uint8_t> buf(65536);
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf.data();
    z.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&z, Z_NO_FLUSH);
    run.out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - z.avail_out);
    if (run.out.size() > kLimit) {
      inflateEnd(&z);
      return std::nullopt;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ended early
  }
  inflateEnd(&z);
  run.ok = rc == Z_STREAM_END;
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run plain = ours(data, size, false);
  if (auto ref = zlib(data, size); ref && plain.out.size() < kLimit) {
    // Ours also takes an incomplete Huffman code as long as no unused code turns up (zlib
    // refuses the set outright); what zlib takes, ours takes with the same bytes.
    if (ref->ok) FUZZ_CHECK(plain.ok && plain.out == ref->out);
  }
  ours(data, size, true);
  return 0;
}

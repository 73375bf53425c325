// The glob compiler over any include or exclude list a user can type: "<glob>\n<path>". A glob
// either compiles or is refused with a description; a compiled one matches without fail, and a
// glob without special characters matches exactly itself.
#include "fileviewer/glob.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::as_text(data, size);
  size_t nl = in.find('\n');
  std::string_view pattern = in.substr(0, nl);
  std::string_view path = nl == std::string_view::npos ? "" : in.substr(nl + 1);
  auto g = compile_glob(pattern);
  if (!g) {
    FUZZ_CHECK(!g.error().empty());
  } else {
    glob_matches(*g, path);
    if (pattern.find_first_of("*?[]{}\\") == std::string_view::npos)
      FUZZ_CHECK(glob_matches(*g, pattern));
  }
  auto filter = build_glob_filter(std::string(pattern), std::string(path));
  if (filter) glob_filter_allows(*filter, path);
  return 0;
}

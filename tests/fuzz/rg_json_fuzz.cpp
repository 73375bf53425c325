// The reader of rg's JSON lines over anything rg could print (file names, lines and matches are
// the user's, and may not be UTF-8): every hit holds valid text the page can take.
#include "common/text.h"
#include "fileviewer/search.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line = fuzz::as_text(data, size);
  RipgrepRoot root{"/work space", "/real"};
  std::vector<FvSearchMatch> hits;
  parse_ripgrep_line(line, root, 50, hits);
  FUZZ_CHECK(hits.size() <= 50);
  for (const auto& h : hits) {
    FUZZ_CHECK(is_valid_utf8(h.path) && is_valid_utf8(h.line_text) && is_valid_utf8(h.match_text));
    FUZZ_CHECK(h.column >= 1);
    size_t chars = 0;
    for (char c : h.line_text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    FUZZ_CHECK(chars <= kLineTextChars);
    FUZZ_CHECK(h.line_text.find('\n') == std::string::npos);
    FUZZ_CHECK(Json::accept(to_json(h).dump()));
  }
  return 0;
}

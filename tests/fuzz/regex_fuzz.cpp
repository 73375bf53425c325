// The search expressions over any pattern a user can type: "<pattern>\n<text>". The syntax
// check and PCRE2 either refuse the pattern with "正则表达式无效: …" or give matches that lie on
// character boundaries and move forward; an escaped literal always compiles and finds itself.
#include "common/text.h"
#include "fileviewer/search_regex.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

bool boundary(std::string_view s, size_t at) {
  return at == s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

void check_matches(const SearchRegex& re, std::string_view text) {
  size_t last_start = 0, visited = 0;
  for_each_match(re, text, [&](const SearchRegex::Span& m) {
    FUZZ_CHECK(m.start <= m.end && m.end <= text.size());
    FUZZ_CHECK(m.start >= last_start);
    FUZZ_CHECK(boundary(text, m.start) && boundary(text, m.end));
    last_start = m.start;
    return ++visited < 10'000;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::as_text(data, size);
  size_t nl = in.find('\n');
  std::string_view pattern = in.substr(0, nl);
  std::string text = lossy_utf8(nl == std::string_view::npos ? "" : in.substr(nl + 1));
  if (!is_valid_utf8(pattern)) return 0;  // patterns arrive as JSON strings

  for (bool case_sensitive : {true, false}) {
    auto re = build_search_regex(pattern, true, case_sensitive, !case_sensitive);
    if (re)
      check_matches(*re, text);
    else
      FUZZ_CHECK(re.error().rfind("正则表达式无效: ", 0) == 0);
  }
  auto literal = build_search_regex(pattern, false, true, false);
  FUZZ_CHECK(literal.ok());
  SearchRegex::Span m;
  FUZZ_CHECK(literal->find_at(pattern, 0, &m) == SearchRegex::Found::Match);
  FUZZ_CHECK(m.start == 0 && m.end == pattern.size());
  check_matches(*literal, text);
  return 0;
}

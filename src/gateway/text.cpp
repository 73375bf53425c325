// Small text routines shared by the callers of the gateway's tool.
#include <fmt/format.h>

#include "common/text.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"

namespace velmaro::gateway {

using detail::trim_unicode;
namespace {

// Length of the UTF-8 sequence at `i` and its scalar value (the input is valid UTF-8 here, or
// treated byte-wise where it is not).
size_t next_scalar(std::string_view s, size_t i, char32_t* cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  // The lead byte alone gives the length: 0x41 means 1, 0xC3 means 2, 0xE5 means 3.
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text is taken as one byte. This keeps the reads below
  // inside the view.
  if (i + n > s.size()) n = 1;
  char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  // Each further byte adds six bits: E3 80 80 starts as 0x3, becomes 0xC0 and ends as 0x3000, the
  // ideographic space.
  for (size_t k = 1; k < n; ++k) v = (v << 6) | (b(k) & 0x3F);
  *cp = v;
  return n;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view detail::trim_unicode(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    size_t n = next_scalar(s, begin, &cp);
    if (!is_white_space(cp)) break;
    begin += n;
  }
  size_t end = begin;
  // Scans forward because sequences are decoded from their lead byte. end moves past each
  // character that isn't white space, so it stops after the last one: for " a b " begin is 1, end
  // is 4 and the result is "a b". Text of white space alone gives an empty view.
  for (size_t i = begin; i < s.size();) {
    char32_t cp;
    size_t n = next_scalar(s, i, &cp);
    i += n;
    if (!is_white_space(cp)) end = i;
  }
  return s.substr(begin, end - begin);
}

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kFullWidthColon = "\xEF\xBC\x9A";

// The first ":" or "：" at or after `from`: its offset and length.
std::pair<size_t, size_t> find_colon(std::string_view s, size_t from) {
  size_t ascii = s.find(':', from);
  size_t wide = s.find(kFullWidthColon, from);
  // npos is the largest value, so a colon that was not found loses to one that was. If neither
  // exists, the offset returned is npos.
  if (wide < ascii) return {wide, kFullWidthColon.size()};
  return {ascii, 1};
}

}  // namespace

std::string clean_cli_output(std::string_view text) {
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return std::string(trim_unicode(text));
}

// The line must begin with one of the keys, in any letter case. The value runs from the first
// colon to the next or to the end: "Running: Yes: 42" gives "yes" and so Yes. Any other value,
// even an empty one, is No; a line without a key or colon is Absent.
Flag parse_status_flag(std::string_view line, std::string_view key1, std::string_view key2) {
  std::string lowered = unicode_lower(line);
  for (std::string_view key : {key1, key2}) {
    if (!std::string_view(lowered).starts_with(unicode_lower(key))) continue;
    auto [colon, len] = find_colon(lowered, 0);
    if (colon == std::string::npos) return Flag::Absent;
    size_t start = colon + len;
    size_t stop = find_colon(lowered, start).first;
    std::string value = unicode_lower(trim_unicode(
        std::string_view(lowered).substr(start, stop == std::string::npos ? stop : stop - start)));
    for (std::string_view yes : {"1", "y", "on", "是", "yes", "true"})
      if (value == yes) return Flag::Yes;
    return Flag::No;
  }
  return Flag::Absent;
}

std::string truncate_for_log(std::string_view text) {
  size_t count = 0, i = 0;
  // Counts characters, not bytes, so the cut never splits a valid sequence; 500 Chinese characters
  // of three bytes each keep all 1500 bytes.
  while (i < text.size() && count < 500) {
    char32_t cp;
    i += next_scalar(text, i, &cp);
    ++count;
  }
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + "...(truncated)";
}

std::string render_args(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    append_quoted(out, args[i], QuoteStyle::Message);
  }
  return out + "]";
}

}  // namespace velmaro::gateway

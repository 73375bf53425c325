// Small text helpers shared by every area.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmaro {

std::string_view trim(std::string_view s);  // ASCII white space
// Without the Unicode White_Space characters at both ends (U+3000 and U+00A0 included).
std::string_view unicode_trim(std::string_view s);
std::string ascii_lower(std::string_view s);
// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view s);
// The length of the UTF-8 sequence that starts at s[i] when it is well-formed (1 for ASCII).
// Otherwise 0, with `bad` set to the length of its maximal ill-formed part (what one U+FFFD
// replaces) and `truncated`, when given, telling whether the input simply ended inside it.
size_t utf8_sequence(std::string_view s, size_t i, size_t* bad, bool* truncated = nullptr);
// Length of the run of ASCII bytes at the start of `s`, eight bytes at a time where it can.
inline size_t ascii_prefix(std::string_view s) {
  size_t i = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i + 8 <= s.size()) {
    unsigned long long w;
    __builtin_memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < s.size() && p[i] < 0x80) ++i;
  return i;
}
// Appends `cp` (a scalar value, not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t cp);
// Decodes UTF-8 with every invalid sequence replaced by U+FFFD, as the WHATWG decoder does
// (one replacement per maximal invalid subpart).
std::string lossy_utf8(std::string_view s);
// How append_quoted writes the characters below U+0020.
enum class QuoteStyle {
  // As the JSON library writes them: \b \f \n \r \t, the others \u00XX.
  Json,
  // How an argument list appears in messages: \n \r \t \0, the others (and U+007F) \u{X}.
  Message,
};
// Appends `s` in double quotes, with `"` and `\` escaped and the control characters written as
// `style` says; the rest is copied unchanged, in runs (answers carry megabytes of declarations).
// For JSON `s` must be valid UTF-8.
void append_quoted(std::string& out, std::string_view s, QuoteStyle style = QuoteStyle::Json);
// "<system message> (os error <code>)", the form every native error text uses.
std::string os_error_text(int errnum);
// Full Unicode upper-casing of UTF-8 text (the special mappings such as "ß" → "SS" included).
std::string unicode_upper(std::string_view s);
// Full Unicode lower-casing of UTF-8 text in the root locale ("İ" → "i̇", "ẞ" → "ß"); invalid
// bytes become U+FFFD. Sort keys of file names come from here.
std::string unicode_lower(std::string_view s);

// Whether `text` holds U+0000. The system reads a path or a program's argument only up to the
// first one, so such a text would reach it as another one: "a.png\0.html" opens a.png.
inline bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

}  // namespace velmaro

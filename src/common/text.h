// Small text helpers shared by every area.
#pragma once

#include <string>
#include <string_view>

namespace velmaro {

std::string_view trim(std::string_view s);  // ASCII white space
// Without the Unicode White_Space characters at both ends (U+3000 and U+00A0 included).
std::string_view unicode_trim(std::string_view s);
std::string ascii_lower(std::string_view s);
bool is_valid_utf8(std::string_view s);
// Appends `cp` (a scalar value, not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t cp);
// Decodes UTF-8 with every invalid sequence replaced by U+FFFD, as the WHATWG decoder does
// (one replacement per maximal invalid subpart).
std::string lossy_utf8(std::string_view s);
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

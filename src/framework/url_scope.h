// Which links a page may hand to the desktop through the shell plugin's `open`.
#pragma once

#include <string>
#include <string_view>

namespace velmaro::framework {

// Links at least this long are refused: no program could receive one as an argument.
inline constexpr size_t kMaxOpenLinkBytes = 128 * 1024;

// True when `link` is shorter than kMaxOpenLinkBytes and the configuration's `pattern`
// (ECMAScript syntax, searched anywhere in the link) matches it. The match runs with bounded
// work and never recurses per character, so no link can exhaust the stack; a pattern that does
// not compile allows nothing.
bool shell_open_allowed(const std::string& pattern, std::string_view link);

}  // namespace velmaro::framework

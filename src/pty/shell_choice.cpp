/*
 * Turns the text of a shell request into a program, its arguments and a display name. The text is
 * trimmed by decoding UTF-8 by hand and lower-cased for the keyword test, while the original case
 * is kept for paths and names. A path to a regular file is answered at once. Otherwise the choice
 * becomes an ordered candidate list, and the first one `find` accepts wins. The names tried along
 * the way are collected for the error.
 */
#include "pty/shell_choice.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/text.h"

namespace velmaro::pty {
namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point starting at `i` and its length; a broken sequence reads as one non-space byte.
std::pair<char32_t, size_t> decode_at(const std::string& s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 110 means two bytes, 1110 three, 11110 four. A lone
  // continuation byte matches none and gets 0.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
  // The mask drops the length bits of the lead byte. For E3 80 80, `len` is 3 and the mask 0x0F,
  // so `c` goes 0x3, 0xC0, 0x3000, which is a space.
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (t & 0x3F);
  }
  return {c, len};
}

std::string base_name(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_regular_file(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// Login shells read the user's profile, as a terminal emulator's shells do.
std::vector<std::string> login_args(const std::string& name) {
  if (name == "bash") return {"--login", "-i"};
  if (name == "sh" || name == "dash" || name == "zsh" || name == "ksh" || name == "mksh" ||
      name == "fish")
    return {"-l", "-i"};
  return {};
}

}  // namespace

std::string trim_unicode_space(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size()) {
    auto [c, len] = decode_at(text, begin);
    if (!is_space(c)) break;
    begin += len;
  }
  // `end` moves only past non-space characters, so inner spaces stay: " a b " gives begin 1 and
  // end 4, hence "a b". Text of spaces alone leaves both equal and yields "".
  size_t end = begin, i = begin;
  while (i < text.size()) {
    auto [c, len] = decode_at(text, i);
    i += len;
    if (!is_space(c)) end = i;
  }
  return text.substr(begin, end - begin);
}

Expected<ShellLaunch> choose_shell(const std::optional<std::string>& requested,
                                   const std::optional<std::string>& shell_env,
                                   const FindProgram& find) {
  std::string text = trim_unicode_space(requested.value_or(""));
  std::string key = ascii_lower(text);

  std::vector<std::string> candidates;
  static const char* const kDefaultKeys[] = {
      "", "default", "pwsh", "powershell", "powershell5", "powershell7", "cmd"};
  bool is_default =
      std::find(std::begin(kDefaultKeys), std::end(kDefaultKeys), key) != std::end(kDefaultKeys);
  if (is_default) {
  } else if (key == "bash" || key == "gitbash") {
    candidates.push_back("bash");
  } else if (text.find('/') != std::string::npos) {
    // A path that is no regular file is not added to the candidates, so the default list decides.
    if (is_regular_file(text)) return ShellLaunch{text, {}, base_name(text)};
  } else {
    candidates.push_back(text);
  }
  if (shell_env && !shell_env->empty()) candidates.push_back(*shell_env);
  candidates.push_back("bash");
  candidates.push_back("sh");

  std::vector<std::string> tried;  // names, for the error text
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::string& c = candidates[i];
    // Skips a candidate whose exact text came earlier, such as "bash" requested and then listed
    // again as a default.
    if (std::find(candidates.begin(), candidates.begin() + i, c) != candidates.begin() + i)
      continue;
    std::string name = base_name(c);
    // Different candidates can share a base name: with $SHELL set to /bin/bash, both it and "bash"
    // are looked up, but the error names bash once.
    if (std::find(tried.begin(), tried.end(), name) == tried.end()) tried.push_back(name);
    if (auto program = find(c)) return ShellLaunch{*program, login_args(name), name};
  }
  std::string names;
  for (const std::string& n : tried) names += (names.empty() ? "" : " / ") + n;
  return failure("未找到可用的 shell：PATH 中没有 " + names);
}

}  // namespace velmaro::pty

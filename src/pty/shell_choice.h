// Which program a new terminal runs: the requested shell, else the user's $SHELL, else bash,
// else sh.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"

namespace velmaro::pty {

struct ShellLaunch {
  std::string program;            // full path
  std::vector<std::string> args;  // after the program itself
  std::string name;               // the program's base name, as `fv_pty_list` shows it
};

// Finds a program: a text with a '/' is a path checked as it is, a bare name is looked up on PATH.
using FindProgram = std::function<std::optional<std::string>(const std::string&)>;

// `requested` is trimmed (Unicode white space); the keywords below compare without letter case:
//   missing, "", "default", "pwsh", "powershell", "powershell5", "powershell7", "cmd"
//                        → $SHELL, bash, sh (the Windows shells' names mean "the default shell")
//   "bash", "gitbash"    → bash, then the default list
//   a path naming an existing file → that file alone, without arguments, its case kept
//   another bare name    → that program on PATH, then the default list
//   anything else        → the default list
// When nothing is found the error is "未找到可用的 shell：PATH 中没有 " and the names tried,
// joined by " / ".
Expected<ShellLaunch> choose_shell(const std::optional<std::string>& requested,
                                   const std::optional<std::string>& shell_env,
                                   const FindProgram& find);

// Removes Unicode white space at both ends of UTF-8 text.
std::string trim_unicode_space(const std::string& text);

}  // namespace velmaro::pty

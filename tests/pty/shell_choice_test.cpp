// Which shell a terminal starts, with a PATH the test decides.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "pty/shell_choice.h"

using namespace velmaro;
namespace fs = std::filesystem;

namespace {

// A PATH holding exactly `programs` (name → full path); paths are checked as given.
pty::FindProgram path_with(std::map<std::string, std::string> programs) {
  return [programs](const std::string& name) -> std::optional<std::string> {
    if (name.find('/') != std::string::npos) {
      for (const auto& [n, p] : programs)
        if (p == name) return p;
      return std::nullopt;
    }
    auto it = programs.find(name);
    if (it == programs.end()) return std::nullopt;
    return it->second;
  };
}

const std::map<std::string, std::string> kUsual = {
    {"bash", "/usr/bin/bash"}, {"sh", "/usr/bin/sh"}, {"zsh", "/usr/bin/zsh"}};

}  // namespace

TEST(ShellChoice, PicksTheRequestedShellElseTheDefaults) {
  struct Case {
    std::optional<std::string> requested;
    std::optional<std::string> shell_env;
    std::map<std::string, std::string> path;
    std::string program;
    std::vector<std::string> args;
    std::string name;
  };
  const std::vector<std::string> bash_args{"--login", "-i"}, sh_args{"-l", "-i"};
  const Case cases[] = {
      // No choice: the user's login shell, else bash, else sh.
      {std::nullopt, "/usr/bin/zsh", kUsual, "/usr/bin/zsh", sh_args, "zsh"},
      {std::nullopt, std::nullopt, kUsual, "/usr/bin/bash", bash_args, "bash"},
      {std::nullopt, "", {{"sh", "/usr/bin/sh"}}, "/usr/bin/sh", sh_args, "sh"},
      // The Windows shells' names, in any case and with blanks, mean the default shell.
      {"  CMD  ", std::nullopt, kUsual, "/usr/bin/bash", bash_args, "bash"},
      {"PowerShell7", "/usr/bin/zsh", kUsual, "/usr/bin/zsh", sh_args, "zsh"},
      {"Default", std::nullopt, kUsual, "/usr/bin/bash", bash_args, "bash"},
      {"pwsh", std::nullopt, kUsual, "/usr/bin/bash", bash_args, "bash"},
      // Named shells, then the defaults.
      {"gitbash", "/usr/bin/zsh", kUsual, "/usr/bin/bash", bash_args, "bash"},
      {"BASH", "/usr/bin/zsh", {{"zsh", "/usr/bin/zsh"}}, "/usr/bin/zsh", sh_args, "zsh"},
      {"sh", "/usr/bin/zsh", kUsual, "/usr/bin/sh", sh_args, "sh"},
      {"fish", std::nullopt, kUsual, "/usr/bin/bash", bash_args, "bash"},
      // A stale $SHELL does not hide bash on PATH, although both are called bash.
      {std::nullopt, "/opt/gone/bash", kUsual, "/usr/bin/bash", bash_args, "bash"},
      // A path that is no file falls back to the defaults.
      {"/usr", std::nullopt, kUsual, "/usr/bin/bash", bash_args, "bash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested.value_or("<none>"));
    auto got = pty::choose_shell(c.requested, c.shell_env, path_with(c.path));
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->program, c.program);
    EXPECT_EQ(got->args, c.args);
    EXPECT_EQ(got->name, c.name);
  }
}

TEST(ShellChoice, ACustomProgramKeepsItsCaseAndGetsNoArguments) {
  fs::path dir = fs::temp_directory_path() / "velmaro-pty-choice";
  fs::create_directories(dir);
  fs::path program = dir / "My Shell";
  std::ofstream(program) << "#!/bin/sh\n";
  // Ideographic space and a tab around it are trimmed too.
  auto got = pty::choose_shell("\u3000" + program.string() + "\t", std::nullopt, path_with(kUsual));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->program, program.string());
  EXPECT_TRUE(got->args.empty());
  EXPECT_EQ(got->name, "My Shell");
}

TEST(ShellChoice, NothingFoundNamesTheShellsTried) {
  struct Case {
    std::optional<std::string> requested, shell_env;
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "未找到可用的 shell：PATH 中没有 bash / sh"},
      {"cmd", "/usr/bin/zsh", "未找到可用的 shell：PATH 中没有 zsh / bash / sh"},
      {"fish", "/bin/bash", "未找到可用的 shell：PATH 中没有 fish / bash / sh"},
  };
  for (const Case& c : cases) {
    auto got = pty::choose_shell(c.requested, c.shell_env, path_with({}));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST(ShellChoice, TrimsUnicodeSpaceOnly) {
  EXPECT_EQ(pty::trim_unicode_space("\u00a0 a b\u2003\n"), "a b");
  EXPECT_EQ(pty::trim_unicode_space("中"), "中");
  EXPECT_EQ(pty::trim_unicode_space("\xff x \xff"), "\xff x \xff");
  EXPECT_EQ(pty::trim_unicode_space(" \u3000 "), "");
}

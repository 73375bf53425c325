/*
 * Sends commands about the host machine through the dispatcher and compares their answers, then
 * looks at the files, child processes and window flags they leave. The fixture makes a folder
 * outside /tmp and points TMPDIR at its temp subfolder, so one part of it is open to save_file and
 * the rest is not. Environment variables belong to the whole process: SetUp and TearDown change
 * and restore TMPDIR, the opener test does the same with PATH, and tests sharing a process
 * therefore have to run one after another.
 */
#include "shell/host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "shell_test_util.h"

using namespace velmaro;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A fresh folder outside /tmp, which save_file always allows, wherever the checkout lies: the
// build folder, else the home folder, else /var/tmp.
fs::path fresh_folder_outside_tmp() {
  // Error-code overloads are used throughout, so a base that cannot be resolved or written leads
  // on to the next one instead of throwing.
  std::error_code ec;
  fs::path real_tmp = fs::weakly_canonical("/tmp", ec);
  std::vector<fs::path> bases = {VELMARO_BINARY_DIR, "/var/tmp"};
  if (const char* home = std::getenv("HOME")) bases.insert(bases.begin() + 1, home);
  for (const fs::path& base : bases) {
    fs::path real = fs::weakly_canonical(base, ec);
    if (ec) continue;
    // Compares whole path components: /tmp/x runs through both parts of /tmp and is skipped, while
    // /tmp2 differs at the second part and is accepted.
    auto [t, r] = std::mismatch(real_tmp.begin(), real_tmp.end(), real.begin(), real.end());
    if (t == real_tmp.end()) continue;  // inside /tmp
    fs::path dir = real / ("velmaro-host-test-" + std::to_string(::getpid()));
    fs::remove_all(dir, ec);
    // True means temp was newly made. If leftovers could not be removed, it already exists, the
    // call gives false and the next base is tried.
    if (fs::create_directories(dir / "temp", ec)) return dir;
  }
  return {};
}

class Host : public ::testing::Test, public test_util::ShellFixture {
 protected:
  void SetUp() override {
    tmp = fresh_folder_outside_tmp();
    ASSERT_FALSE(tmp.empty()) << "no writable folder outside /tmp";
    // Copied into a string because setenv may invalidate the pointer getenv returned; nullopt
    // keeps an unset variable apart from an empty one.
    saved_tmpdir =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", (tmp / "temp").c_str(), 1);
  }
  void TearDown() override {
    if (saved_tmpdir)
      ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    if (!tmp.empty()) fs::remove_all(tmp);
  }
  std::string json_path(const fs::path& p) { return dump_json(Json(p.string())); }

  fs::path tmp;
  std::optional<std::string> saved_tmpdir;
};

}  // namespace

TEST_F(Host, FactsAboutTheHost) {
  EXPECT_EQ(call("get_platform", "{}").json, "linux");
  EXPECT_EQ(call("get_host_target", "{}").json, "linux-x64");
  EXPECT_EQ(call("get_temp_dir", "{}").json, (tmp / "temp").string() + "/");
  char host[256];
  ::gethostname(host, sizeof host);
  EXPECT_EQ(call("get_local_hostname", "{}").json, host);
  Answer home = call("get_home_dir", "{}");
  ASSERT_TRUE(home.ok());
  EXPECT_NE(home.json.get<std::string>(), std::getenv("HOME"));  // Documents, not the profile
}

TEST_F(Host, RunCommandPassesArgvAndReportsFailures) {
  // printf repeats its format for each further argument, so the two arguments show up as two
  // pieces and $(x) arrives unexpanded. The j delimiter is needed because the JSON itself contains
  // )".
  EXPECT_EQ(call("run_command", R"j({"program": "printf", "args": ["%s|", "a b", "$(x)"]})j").json,
            "a b|$(x)|");
  EXPECT_EQ(
      call("run_command", R"({"program": "sh", "args": ["-c", "printf bad >&2; exit 2"]})").error,
      "Exit code Some(2): bad");
  // Death by signal 9 is reported the way a shell does, 128 + 9 = 137, and the error output keeps
  // its leading blank and final newline.
  EXPECT_EQ(
      call("run_command", R"({"program": "sh", "args": ["-c", "printf ' x\n' >&2; kill -9 $$"]})")
          .error,
      "Exit code Some(137):  x\n");
  EXPECT_EQ(call("run_command", R"({"program": "velmaro-missing", "args": []})").error,
            "Failed to execute velmaro-missing: No such file or directory (os error 2)");
}

TEST_F(Host, MkdirCreatesMissingLevelsAndLeavesExistingPathsAlone) {
  fs::path nested = tmp / "a/b/c";
  EXPECT_TRUE(call("mkdir", R"({"path": )" + json_path(nested) + "}").ok());
  EXPECT_TRUE(fs::is_directory(nested));
  std::ofstream(tmp / "file") << "keep";
  // A path that already exists counts as success even when it is a file; below a file no folder
  // can be made, which is error 20.
  EXPECT_TRUE(call("mkdir", R"({"path": )" + json_path(tmp / "file") + "}").ok());
  EXPECT_EQ(slurp(tmp / "file"), "keep");
  EXPECT_EQ(call("mkdir", R"({"path": )" + json_path(tmp / "file/sub") + "}").error,
            "Failed to create directory: Not a directory (os error 20)");
}

TEST_F(Host, SaveFileWritesOnlyInsideTheTemporaryFolders) {
  struct Case {
    fs::path path;
    std::string error;  // empty: saved
  };
  fs::create_directories(tmp / "elsewhere");
  // The folder part is resolved before it is compared, so temp/../elsewhere counts as elsewhere
  // and is refused. For temp/missing that resolving already fails; temp/.. ends in no usable name
  // and / has no parent.
  const Case cases[] = {
      {tmp / "temp/installer.bin", ""},
      {tmp / "elsewhere/installer.bin", "Path is outside allowed directories"},
      {tmp / "temp/../elsewhere/installer.bin", "Path is outside allowed directories"},
      {tmp / "temp/missing/installer.bin", "Invalid path: No such file or directory (os error 2)"},
      {tmp / "temp/..", "Invalid path: no file name"},
      {"/", "Invalid path: no parent directory"},
  };
  for (const Case& c : cases) {
    Answer a =
        call("save_file", R"({"path": )" + json_path(c.path) + R"(, "content": [104, 105]})");
    EXPECT_EQ(a.error, c.error) << c.path;
  }
  EXPECT_EQ(slurp(tmp / "temp/installer.bin"), "hi");
  EXPECT_FALSE(fs::exists(tmp / "elsewhere/installer.bin"));
  EXPECT_FALSE(fs::exists(tmp / "temp/missing"));

  // Empty content empties the file; /tmp itself is the second allowed folder.
  EXPECT_TRUE(call("save_file",
                   R"({"path": )" + json_path(tmp / "temp/installer.bin") + R"(, "content": []})")
                  .ok());
  EXPECT_EQ(fs::file_size(tmp / "temp/installer.bin"), 0u);
  fs::path in_tmp = fs::path("/tmp") / ("velmaro-save-" + std::to_string(::getpid()));
  EXPECT_TRUE(call("save_file", R"({"path": )" + json_path(in_tmp) + R"(, "content": [1]})").ok());
  fs::remove(in_tmp);
}

// Saving over a file keeps its mode; a name as long as the folder takes is saved too (the
// temporary sibling's name does not grow with it).
TEST_F(Host, SaveFileKeepsTheModeAndTakesTheLongestNames) {
  struct Case {
    std::string name;
    mode_t mode;  // of the file before the save
  };
  const Case cases[] = {
      {"private.bin", 0600},
      {"script.sh", 0750},
      {std::string(255, 'n'), 0640},
  };
  for (const Case& c : cases) {
    fs::path p = tmp / "temp" / c.name;
    std::ofstream(p) << "old contents";
    ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
    Answer a = call("save_file", R"({"path": )" + json_path(p) + R"(, "content": [104, 105]})");
    EXPECT_TRUE(a.ok()) << a.error;
    EXPECT_EQ(slurp(p), "hi");
    EXPECT_EQ(fs::status(p).permissions(), static_cast<fs::perms>(c.mode)) << c.name;
  }
  // A new file of the longest name, and nothing else left in the folder.
  fs::path fresh = tmp / "temp" / std::string(255, 'f');
  EXPECT_TRUE(call("save_file", R"({"path": )" + json_path(fresh) + R"(, "content": []})").ok());
  EXPECT_TRUE(fs::exists(fresh));
  // Three files from the table plus this one; a temporary sibling left behind would make it five.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "temp"), fs::directory_iterator()), 4);
}

TEST_F(Host, SaveFileRefusesALinkPlantedInTheTemporaryFolder) {
  std::ofstream(tmp / "victim") << "precious";
  // The link's target lies outside the allowed folder; the save stops at the link instead of
  // writing through it.
  fs::create_symlink(tmp / "victim", tmp / "temp/setup.bin");
  Answer a = call("save_file",
                  R"({"path": )" + json_path(tmp / "temp/setup.bin") + R"(, "content": [120]})");
  EXPECT_EQ(a.error, "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(slurp(tmp / "victim"), "precious");
  // No temporary sibling is left behind.
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(tmp / "temp"))
    entries += e.path() != tmp / "temp/setup.bin";
  EXPECT_EQ(entries, 0u);
}

TEST_F(Host, OpenDirectoryHandsThePathToTheOpenerAsOneArgument) {
  fs::path bin = tmp / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \""
                                  << (tmp / "opened").string() << "\"\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  // Quotes, a command substitution and a semicolon, each of which a shell would act on; passed as
  // one argument, the text comes back unchanged after "1|".
  std::string tricky = (tmp / "it's \"a\" $(touch pwned); dir").string();
  EXPECT_TRUE(call("open_directory", R"({"path": )" + dump_json(Json(tricky)) + "}").ok());
  EXPECT_EQ(slurp(tmp / "opened"), "1|" + tricky);
  EXPECT_FALSE(fs::exists("pwned"));
  ::setenv("PATH", (tmp / "nothing").c_str(), 1);
  EXPECT_EQ(call("open_directory", R"({"path": "/"})").error,
            "Failed to open directory: No such file or directory (os error 2)");
  ::setenv("PATH", old_path.c_str(), 1);
}

TEST_F(Host, DecorationsOfTheCallingWindow) {
  auto pet = app.headless_window("pet");
  EXPECT_EQ(call("is_window_decorations", "{}", "pet").json, false);
  EXPECT_TRUE(call("set_window_decorations", R"({"decorations": true})", "pet").ok());
  EXPECT_TRUE(pet->decorated);
  EXPECT_TRUE(call("set_external_window", R"({"show": false})", "pet").ok());
  EXPECT_FALSE(pet->decorated);
  EXPECT_TRUE(app.headless_window("main")->decorated);
  // Makes the headless window fail this operation, to show how its message is wrapped.
  pet->fail_op = "set_decorations";
  EXPECT_EQ(call("set_external_window", R"({"show": true})", "pet").error,
            "Failed to set decorations: set_decorations failed");
}

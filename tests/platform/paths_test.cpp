/*
 * Sets environment variables and checks which folders the lookups give for them: local data,
 * documents and temporary files. EnvGuard restores the variables when its scope ends. The
 * documents and temp lookups are repeated after a change within one test, so an answer kept from
 * an earlier call would fail.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "env_guard.h"

using namespace velmaro::platform;
using velmaro::platform::test::EnvGuard;

TEST(Paths, LocalAppDataFollowsTheVariablesInOrder) {
  struct Case {
    const char *local, *xdg, *home, *want;  // want nullptr: no folder
  };
  const Case cases[] = {
      {"/l", "/x", "/h", "/l"},
      {"", "/x", "/h", nullptr},  // set but empty: no folder at all
      {nullptr, "/x", "/h", "/x"},
      {nullptr, "", "/h", "/h/.local/share"},
      {nullptr, nullptr, "/h", "/h/.local/share"},
      {nullptr, nullptr, nullptr, "/.local/share"},
      {"\xff", nullptr, "/h", "/h/.local/share"},  // not UTF-8 counts as unset
  };
  for (const Case& c : cases) {
    // A guard per case puts the variables back before the next case sets its own.
    EnvGuard g;
    g.set("LOCALAPPDATA", c.local);
    g.set("XDG_DATA_HOME", c.xdg);
    g.set("HOME", c.home);
    auto got = local_app_data();
    if (c.want)
      EXPECT_EQ(got, std::optional<std::string>(c.want));
    else
      EXPECT_EQ(got, std::nullopt);
  }
}

TEST(Paths, DocumentsAndTemp) {
  namespace fs = std::filesystem;
  fs::path home = fs::temp_directory_path() / "velmaro-paths-home";
  // A user-dirs.dirs left by an aborted run would spoil the first check, which needs none.
  fs::remove_all(home);
  fs::create_directories(home / ".config");
  EnvGuard g;
  g.set("HOME", home.c_str());
  g.set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(documents_dir(), (home / "Documents").string());
  // The stream is a temporary, so the file is closed before the next lookup reads it.
  std::ofstream(home / ".config/user-dirs.dirs")
      << "# generated\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(documents_dir(), (home / "Dokumente").string());

  g.set("TMPDIR", "/var/tmp");
  EXPECT_EQ(temp_dir(), "/var/tmp/");
  g.set("TMPDIR", nullptr);
  EXPECT_EQ(temp_dir(), "/tmp/");
  fs::remove_all(home);
}

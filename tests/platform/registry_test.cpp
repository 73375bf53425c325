// The file-backed stand-in for the per-user registry.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/answer.h"
#include "env_guard.h"

using namespace velmaro;
using namespace velmaro::platform;
namespace fs = std::filesystem;

namespace {

// The store's file follows the page payloads' depth rule: 512 levels are read, a file nested
// deeper (here 200,000 levels, 400 KB) counts as one that does not parse, and the next value set
// gives a store that reads back.
TEST(Registry, AStoreNestedTooDeepCountsAsEmpty) {
  fs::path home = fs::temp_directory_path() / ("velmaro-registry-" + std::to_string(::getpid()));
  fs::remove_all(home);
  test::EnvGuard g;
  g.set("XDG_CONFIG_HOME", home.c_str());
  const std::string key = "Software\\Classes\\AppUserModelId\\com.quorvel.app";
  ASSERT_TRUE(registry_set(key, "DisplayName", "Velmaro"));
  std::string stored = Json::parse(std::ifstream(*registry_path())).dump();
  struct Case {
    int arrays;  // nested inside the store's object
    bool read;
  };
  for (Case c : {Case{511, true}, Case{512, false}, Case{200000, false}}) {
    std::string deep = std::string(static_cast<size_t>(c.arrays), '[') +
                       std::string(static_cast<size_t>(c.arrays), ']');
    std::ofstream(*registry_path())
        << stored.substr(0, stored.size() - 1) << ",\"x\":" << deep << "}";
    EXPECT_EQ(registry_get(key, "DisplayName").has_value(), c.read) << c.arrays;
    ASSERT_TRUE(registry_set(key, "IconUri", "/i.ico")) << c.arrays;
    Json after = Json::parse(std::ifstream(*registry_path()));
    EXPECT_EQ(after[key]["IconUri"], "/i.ico") << c.arrays;
    EXPECT_EQ(after.contains("x"), c.read) << c.arrays;
  }
  fs::remove_all(home);
}

}  // namespace

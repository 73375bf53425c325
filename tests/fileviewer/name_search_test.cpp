// fv_search_files_by_name on a real tree: case-insensitive (full Unicode mapping) substring of
// names, walk order with the root first, skipped folders, links and the limit.
#include "fileviewer/name_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "deep_tree.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

class NameSearch : public fvtest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    root_ = path("my-app");
    for (auto d : {"my-app", "my-app/src", "my-app/node_modules", "my-app/node_modules/app-lib"})
      ::mkdir(path(d).c_str(), 0755);
    for (auto f : {"my-app/README.md", "my-app/src/thread.rs", "my-app/build",
                   "my-app/\xC3\x84RGER.md", "my-app/node_modules/readme.md"})
      put(f, "12");
    ::symlink(path("my-app/README.md").c_str(), path("my-app/read-link").c_str());
    struct timespec t[2] = {{-315'619'200, 0}, {-315'619'200, 0}};
    ::utimensat(AT_FDCWD, path("my-app/README.md").c_str(), t, 0);
  }
  std::vector<std::string> found(const std::string& query, uint32_t max = 0) {
    auto r = search_files_by_name(root_, query, max);
    EXPECT_TRUE(r.ok()) << r.error();
    std::vector<std::string> out;
    if (r)
      for (const auto& e : *r) out.push_back(e.path.substr(dir_.size() + 1));
    std::sort(out.begin() + (out.empty() || out[0] != "my-app" ? 0 : 1), out.end());
    return out;
  }
  std::string root_;
};

TEST_F(NameSearch, FindsNamesIgnoringCaseAndSkipsWhatItMust) {
  struct Case {
    std::string query;
    std::vector<std::string> paths;
  } cases[] = {
      {"READ", {"my-app/README.md", "my-app/src/thread.rs"}},  // no link, no node_modules
      {"app", {"my-app"}},                                     // the root first
      {"bui", {"my-app/build"}},
      {"\xC3\xA4", {"my-app/\xC3\x84RGER.md"}},  // ä finds Ä
      {"   ", {}},
      {"node", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(found(c.query), c.paths) << c.query;
}

TEST_F(NameSearch, RecordsLimitAndRootErrors) {
  auto r = search_files_by_name(root_, "m", 0);
  ASSERT_TRUE(r.ok());
  ASSERT_FALSE(r->empty());
  EXPECT_EQ((*r)[0].path, root_);
  EXPECT_TRUE((*r)[0].is_dir);
  for (const auto& e : *r) {
    if (e.name != "README.md") continue;
    EXPECT_EQ(e.modified, 0u);
    EXPECT_EQ(e.size, 2u);
  }
  auto build = search_files_by_name(root_, "bui", 0);
  ASSERT_EQ(build->size(), 1u);
  EXPECT_TRUE((*build)[0].ignored);

  EXPECT_EQ(search_files_by_name(root_, "r", 3)->size(), 3u);
  EXPECT_EQ(search_files_by_name(path("none"), "", 0).error(),
            "搜索根目录不存在或不是目录: " + path("none"));
  EXPECT_EQ(search_files_by_name(path("my-app/build"), "x", 0).error(),
            "搜索根目录不存在或不是目录: " + path("my-app/build"));
}

// 3,000 nested folders hold paths of 6,000 bytes, and the usual 1,024 descriptors are far fewer
// than one per level: every file is still found, also those met on the way back up.
TEST_F(NameSearch, FindsEverythingBelowThousandsOfNestedFolders) {
  std::vector<std::string> want;
  for (const auto& f : fvtest::make_nested_folders(root_, 3000, 100, "12"))
    want.push_back(fvtest::nested_form(root_, f));
  std::sort(want.begin(), want.end());
  fvtest::ScopedFdLimit usual(1024);
  std::vector<std::string> found;
  for (const char* query : {"side", "bottom"}) {
    auto r = search_files_by_name(root_, query, 100);
    ASSERT_TRUE(r.ok()) << r.error();
    for (const auto& e : *r) found.push_back(fvtest::nested_form(root_, e.path));
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, want);
}

}  // namespace

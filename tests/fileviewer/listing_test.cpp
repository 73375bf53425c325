// fv_read_dir and fv_home_dir against real folders.
#include "fileviewer/listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

class Listing : public fvtest::TempDir {
 protected:
  // A failed read is reported here and gives an empty list, so callers must not take an element
  // before checking for one.
  std::vector<FvDirEntry> list(const std::string& p) {
    auto r = read_dir(p);
    EXPECT_TRUE(r.ok()) << r.error();
    return r ? *r : std::vector<FvDirEntry>{};
  }
  static std::vector<std::string> names(const std::vector<FvDirEntry>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(e.name);
    return out;
  }
};

TEST_F(Listing, FoldersFirstThenLowerCasedNamesAndIgnoredMarks) {
  for (auto f : {"B.txt", "a.txt", "OUT", "out.txt"}) put(f, "x");
  ::mkdir(path("src").c_str(), 0755);
  ::mkdir(path("Build").c_str(), 0755);
  auto es = list(dir_);
  // The two folders lead, then names compare in lower case: "a.txt" before "B.txt", and "OUT"
  // before "out.txt" because the shorter one is a prefix.
  EXPECT_EQ(names(es),
            (std::vector<std::string>{"Build", "src", "a.txt", "B.txt", "OUT", "out.txt"}));
  for (const auto& e : es) {
    // The mark goes by the whole name, ignoring case, and does not need a folder: OUT is a file
    // here. "out.txt" merely starts with such a name and stays unmarked.
    EXPECT_EQ(e.ignored, e.name == "Build" || e.name == "OUT") << e.name;
    EXPECT_EQ(e.path, dir_ + "/" + e.name);
  }
  // A folder path that ends in a separator gets none added.
  EXPECT_EQ(list(dir_ + "/").front().path, dir_ + "/Build");
}

TEST_F(Listing, SortKeyUsesTheFullLowerCaseMapping) {
  // "İ" lower-cases to "i" + U+0307, whose bytes sort after "b": a simple mapping ("i") would
  // put "İa" first.
  put("\xC4\xB0"
      "a",
      "");
  put("ib", "");
  // The second bytes decide: "ib" has 0x62 there, the lower-cased "İa" has 0xCC.
  EXPECT_EQ(names(list(dir_)), (std::vector<std::string>{"ib",
                                                         "\xC4\xB0"
                                                         "a"}));
}

TEST_F(Listing, LinksSizesAndTimesComeFromTheEntryItself) {
  ::mkdir(path("real").c_str(), 0755);
  ASSERT_EQ(::symlink(path("real").c_str(), path("link-dir").c_str()), 0);
  ASSERT_EQ(::symlink(path("gone").c_str(), path("dangling").c_str()), 0);
  put("old.txt", "12345");
  // A time before 1970 is negative in seconds. The modified field is unsigned, so such a file must
  // come out as 0 and not wrap to a huge number.
  struct timespec t[2] = {{-315'619'200, 0}, {-315'619'200, 0}};  // 1960-01-01
  ASSERT_EQ(::utimensat(AT_FDCWD, path("old.txt").c_str(), t, 0), 0);
  put("new.txt", "");
  // The result is in milliseconds with the rest cut off: 1,700,000,000 s and 123,456,789 ns give
  // 1,700,000,000,123.
  struct timespec n[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("new.txt").c_str(), n, 0), 0);

  std::map<std::string, FvDirEntry> by;
  for (auto& e : list(dir_)) by[e.name] = e;
  // The dangling link counts as an entry too. The check also protects the lines below, because
  // by[...] would silently insert an empty entry for a missing name.
  ASSERT_EQ(by.size(), 5u);
  EXPECT_TRUE(by["real"].is_dir);
  // Folders report 0, whatever size the file system gives them.
  EXPECT_EQ(by["real"].size, 0u);
  // The link is described, not its target, so a link to a folder is no folder.
  EXPECT_FALSE(by["link-dir"].is_dir);
  EXPECT_FALSE(by["dangling"].is_dir);
  EXPECT_EQ(by["old.txt"].size, 5u);
  EXPECT_EQ(by["old.txt"].modified, 0u);
  EXPECT_EQ(by["new.txt"].modified, 1'700'000'000'123u);
}

TEST_F(Listing, RefusesMissingPathsAndFiles) {
  // The path is repeated in the message as given, so an empty one leaves nothing after the colon.
  struct Case {
    std::string path, error;
  } cases[] = {
      {path("none"), "目录不存在: " + path("none")},
      {put("f.txt", ""), "不是一个目录: " + path("f.txt")},
      {"", "目录不存在: "},
  };
  for (const auto& c : cases) {
    auto r = read_dir(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(Listing, HomeIsHomeElseThePasswordEntry) {
  const char* saved = std::getenv("HOME");
  // Copied right away, since the pointer from getenv may not survive the setenv below.
  std::string keep = saved ? saved : "";
  ::setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(*home_dir(), dir_);
  ::unsetenv("HOME");
  auto fallback = home_dir();
  ASSERT_TRUE(fallback.ok()) << fallback.error();
  // The value depends on the account running the test, so it can be checked for being present but
  // not for its text.
  EXPECT_FALSE(fallback->empty());
  if (saved) ::setenv("HOME", keep.c_str(), 1);
}

}  // namespace

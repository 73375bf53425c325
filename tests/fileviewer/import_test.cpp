// fv_import_paths against real folders: name clashes, refusals per item, what a folder copy takes
// along and what it leaves out.
#include "fileviewer/import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

class Import : public fvtest::TempDir {
 protected:
  // The base SetUp comes first because mk builds its paths on the temporary folder.
  void SetUp() override {
    TempDir::SetUp();
    mk("src");
    mk("dest");
  }
  // Makes one level, so the parent must exist. The ASSERT leaves just this helper; the test is
  // marked as failed but runs on.
  void mk(const std::string& rel) { ASSERT_EQ(::mkdir(path(rel).c_str(), 0755), 0) << rel; }
  // Items are relative to the temporary folder unless they start with "/", which lets a test pass
  // the root itself. A refusal of the whole call fails the test here and yields an empty result;
  // refusals of single items are left in r.failed for the caller to check.
  FvImportResult run(const std::vector<std::string>& items, const std::string& dest = "dest") {
    std::vector<std::string> paths;
    for (const auto& i : items) paths.push_back(i.starts_with("/") ? i : path(i));
    auto r = import_paths(path(dest), paths);
    EXPECT_TRUE(r.ok()) << r.error();
    return r ? *r : FvImportResult{};
  }
  static std::vector<std::pair<std::string, std::string>> renames(const FvImportResult& r) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& x : r.renamed) out.emplace_back(x.name, x.new_name);
    return out;
  }
};

TEST_F(Import, TakenNamesGetTheNextFreeNumber) {
  put("src/a.txt", "new a");
  mk("src/tree");
  put("src/tree/inner.txt", "inner");
  put("src/.gitignore", "ig");
  put("src/x.tar.gz", "gz");
  put("dest/a.txt", "old a");
  put("dest/a (1).txt", "old a1");
  mk("dest/tree");
  put("dest/.gitignore", "old ig");
  put("dest/x.tar.gz", "old gz");

  // "a.txt" and "a (1).txt" are both taken, so the next free number is 2. The number goes before
  // the last extension, giving "x.tar (1).gz". A folder gets it at the end, and so does
  // ".gitignore", whose leading dot does not start an extension.
  auto r = run({"src/a.txt", "src/tree", "src/.gitignore", "src/x.tar.gz"});
  EXPECT_EQ(r.copied, 4u);
  EXPECT_TRUE(r.failed.empty());
  EXPECT_EQ(renames(r),
            (std::vector<std::pair<std::string, std::string>>{{"a.txt", "a (2).txt"},
                                                              {"tree", "tree (1)"},
                                                              {".gitignore", ".gitignore (1)"},
                                                              {"x.tar.gz", "x.tar (1).gz"}}));
  EXPECT_EQ(slurp(path("dest/a (2).txt")), "new a");
  EXPECT_EQ(slurp(path("dest/tree (1)/inner.txt")), "inner");
  // The files that held the names first must keep their content; an import does not overwrite.
  EXPECT_EQ(slurp(path("dest/a.txt")), "old a");
  EXPECT_EQ(slurp(path("dest/a (1).txt")), "old a1");
  EXPECT_EQ(slurp(path("dest/x.tar.gz")), "old gz");

  // A free name is not reported as a rename.
  put("src/fresh", "f");
  EXPECT_TRUE(run({"src/fresh"}).renamed.empty());
}

TEST_F(Import, RefusalsArePerItem) {
  mk("dest/sub");
  put("src/ok.txt", "ok");
  ::symlink(path("dest").c_str(), path("dest-link").c_str());
  // The destination dest/sub lies inside dest and inside "/", and dest-link leads to dest, so
  // copying any of the three would copy a folder into itself. ok.txt stands between refused items
  // and must still arrive.
  auto r = run({"dest", "src/missing", "src/ok.txt", "/", "dest-link"}, "dest/sub");
  std::vector<std::pair<std::string, std::string>> failed;
  for (const auto& f : r.failed) failed.emplace_back(f.path, f.error);
  // Failures keep the order of the items and name the path as it was passed: the link is reported
  // as dest-link, not as its target.
  EXPECT_EQ(failed, (std::vector<std::pair<std::string, std::string>>{
                        {path("dest"), "不能把目录导入到它自己的子目录"},
                        {path("src/missing"), "源路径不存在"},
                        {"/", "不能把目录导入到它自己的子目录"},
                        {path("dest-link"), "不能把目录导入到它自己的子目录"}}));
  EXPECT_EQ(r.copied, 1u);
  EXPECT_EQ(slurp(path("dest/sub/ok.txt")), "ok");

  // Importing a folder into itself has its own text, separate from the one for subfolders.
  auto self = run({"dest"}, "dest");
  ASSERT_EQ(self.failed.size(), 1u);
  EXPECT_EQ(self.failed[0].error, "不能把目录导入到它自己");

  // Only a missing or non-folder destination fails the whole call.
  EXPECT_EQ(import_paths(path("nope"), {}).error(), "目标目录不存在: " + path("nope"));
  // The item list is empty here, so the error can come from nothing but the check of the
  // destination.
  EXPECT_EQ(import_paths(path("src/ok.txt"), {}).error(),
            "目标不是一个目录: " + path("src/ok.txt"));
}

TEST_F(Import, FoldersTakeRegularFilesAndFoldersOnly) {
  mk("src/pkg");
  mk("src/pkg/deep");
  put("src/pkg/deep/run.sh", "#!/bin/sh\n");
  ::chmod(path("src/pkg/deep/run.sh").c_str(), 0751);
  // The first element is the access time, the second the modification time. Half a second in the
  // latter shows up a copy that keeps whole seconds only.
  struct timespec t[2] = {{1'600'000'000, 0}, {1'600'000'000, 500'000'000}};
  ::utimensat(AT_FDCWD, path("src/pkg/deep/run.sh").c_str(), t, 0);
  ::symlink("/etc/passwd", path("src/pkg/link").c_str());
  // Opening a FIFO for reading blocks until a writer appears, so the copy has to judge entries by
  // type before opening them.
  ASSERT_EQ(::mkfifo(path("src/pkg/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(path("src/top-fifo").c_str(), 0644), 0);

  auto r = run({"src/pkg", "src/top-fifo"});
  // Counts items, not files: pkg with its subfolder and script is one. The FIFO named directly is
  // a failure, while the one inside pkg is left out without a report.
  EXPECT_EQ(r.copied, 1u);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].error, "复制文件 失败 " + path("src/top-fifo") +
                                   ": the source path is neither a regular file nor a symlink to "
                                   "a regular file");
  struct stat st;
  ASSERT_EQ(::stat(path("dest/pkg/deep/run.sh").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'600'000'000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500'000'000);
  // lstat looks at the entry itself, so a copied link would be found even if its target did not
  // exist.
  EXPECT_EQ(::lstat(path("dest/pkg/link").c_str(), &st), -1);
  EXPECT_EQ(::lstat(path("dest/pkg/fifo").c_str(), &st), -1);
  EXPECT_EQ(::lstat(path("dest/top-fifo").c_str(), &st), -1);
}

TEST_F(Import, AfterNineHundredNinetyNineTakenNamesTheTimeIsUsed) {
  put("src/a.txt", "new");
  put("dest/a.txt", "0");
  // Together with a.txt itself this takes every name up to number 999, so no numbered one is left.
  for (int n = 1; n <= 999; ++n) put("dest/a (" + std::to_string(n) + ").txt", std::to_string(n));
  auto r = run({"src/a.txt"});
  ASSERT_EQ(r.renamed.size(), 1u);
  const std::string& got = r.renamed[0].new_name;
  // Checked first because std::stoull throws when no digits follow the three characters of "a (".
  ASSERT_TRUE(got.starts_with("a (") && got.ends_with(").txt")) << got;
  // The bound is a time in milliseconds, in September 2020. A time in seconds has ten digits and
  // would fail.
  EXPECT_GT(std::stoull(got.substr(3)), 1'600'000'000'000u);
  EXPECT_EQ(slurp(path("dest/" + got)), "new");
  EXPECT_EQ(slurp(path("dest/a (999).txt")), "999");
}

TEST_F(Import, ALongTakenNameIsShortenedToFitItsNumber) {
  // 255 bytes, the usual limit: the number only fits once the stem gives up whole characters.
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string ni = "\xE4\xBD\xA0";  // three bytes
  // With " (1)" taking 4 bytes and ".txt" 4, the first stem may have 247: 2 + 81 * 3 = 245 fits,
  // one more character makes 248. The second has 251 bytes to use, and 83 * 3 = 249 fits. In the
  // third the extension alone is 254 bytes, so the name is shortened at its end, extension
  // included: 2 + 249 + 4 = 255.
  struct Case {
    std::string name, first, second;
  } cases[] = {
      {"xx" + repeat(ni, 83) + ".txt", "xx" + repeat(ni, 81) + " (1).txt",
       "xx" + repeat(ni, 81) + " (2).txt"},
      {repeat(ni, 85), repeat(ni, 83) + " (1)", repeat(ni, 83) + " (2)"},
      {"a." + repeat("e", 253), "a." + repeat("e", 249) + " (1)", "a." + repeat("e", 249) + " (2)"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.name.size(), 255u);
    put("src/" + c.name, "new");
    put("dest/" + c.name, "old");
    auto first = run({"src/" + c.name});
    // The second run meets the shortened name from the first and must move on to number 2 with the
    // same stem.
    auto second = run({"src/" + c.name});
    // The streamed text is evaluated only when the check fails, so one of the two lists then has
    // an element 0.
    EXPECT_TRUE(first.failed.empty() && second.failed.empty())
        << (first.failed.empty() ? second : first).failed[0].error;
    EXPECT_EQ(renames(first),
              (std::vector<std::pair<std::string, std::string>>{{c.name, c.first}}));
    EXPECT_EQ(renames(second),
              (std::vector<std::pair<std::string, std::string>>{{c.name, c.second}}));
    EXPECT_EQ(slurp(path("dest/" + c.first)), "new");
    EXPECT_EQ(slurp(path("dest/" + c.name)), "old");
  }
}

}  // namespace

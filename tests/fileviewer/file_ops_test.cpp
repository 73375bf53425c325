// Creating, renaming and deleting against real files: nothing existing is ever replaced, and no
// link is followed out of the tree being deleted.
#include "fileviewer/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd.h"

#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

class FileOps : public fvtest::TempDir {
 protected:
  bool is_dir(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  bool lexists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
  }
};

TEST_F(FileOps, CreateMakesParentsAndRefusesWhatExists) {
  ASSERT_TRUE(create_file(path("new/deep/a.txt")).ok());
  EXPECT_EQ(slurp(path("new/deep/a.txt")), "");
  ASSERT_TRUE(create_dir(path("x/y/z")).ok());
  EXPECT_TRUE(is_dir(path("x/y/z")));
  put("f.txt", "keep");
  ::symlink(path("nowhere").c_str(), path("dangling").c_str());

  struct Case {
    const char* what;
    Expected<void> (*op)(const std::string&);
    std::string path, error;
  } cases[] = {
      {"file over a folder", create_file, path("x"), "已存在同名文件: " + path("x")},
      {"folder over a file", create_dir, path("f.txt"), "已存在同名目录: " + path("f.txt")},
      {"file over a file", create_file, path("f.txt"), "已存在同名文件: " + path("f.txt")},
      // A dangling link does not "exist", but the file is never created through it.
      {"file over a dangling link", create_file, path("dangling"),
       "创建文件 失败 " + path("dangling") + ": File exists (os error 17)"},
      {"parent is a file", create_file, path("f.txt/a"),
       "创建文件 失败 " + path("f.txt/a") + ": Not a directory (os error 20)"},
      {"missing parent under a file", create_file, path("f.txt/b/c"),
       "创建父目录 失败 " + path("f.txt/b") + ": Not a directory (os error 20)"},
      {"folder under a file", create_dir, path("f.txt/d"),
       "创建目录 失败 " + path("f.txt/d") + ": Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    auto r = c.op(c.path);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  EXPECT_EQ(slurp(path("f.txt")), "keep");
  EXPECT_FALSE(lexists(path("nowhere")));
}

TEST_F(FileOps, PathExistsFollowsLinks) {
  put("f", "");
  ::symlink(path("f").c_str(), path("good").c_str());
  ::symlink(path("gone").c_str(), path("bad").c_str());
  EXPECT_TRUE(path_exists(path("f")));
  EXPECT_TRUE(path_exists(path("good")));
  EXPECT_FALSE(path_exists(path("bad")));
  EXPECT_FALSE(path_exists(path("none")));
  EXPECT_FALSE(path_exists(""));
}

TEST_F(FileOps, RenameNeverReplaces) {
  put("a", "A");
  put("b", "B");
  struct Case {
    std::string from, to, error;
  } cases[] = {
      {path("none"), path("c"), "源路径不存在: " + path("none")},
      {path("a"), path("b"), "目标路径已存在: " + path("b")},
  };
  for (const auto& c : cases) EXPECT_EQ(rename_path(c.from, c.to).error(), c.error);

  // A file made between the check and the call is still not replaced.
  RenameHooks race{[&] { put("late", "LATE"); }};
  auto r = rename_path(path("a"), path("late"), &race);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "重命名失败 " + path("a") + " -> " + path("late") + ": File exists (os error 17)");
  EXPECT_EQ(slurp(path("a")), "A");
  EXPECT_EQ(slurp(path("late")), "LATE");

  ASSERT_TRUE(rename_path(path("a"), path("sub-a")).ok());
  EXPECT_EQ(slurp(path("sub-a")), "A");
  // A dangling link is renamed as the link it is.
  ::symlink(path("gone").c_str(), path("dangling").c_str());
  ASSERT_TRUE(rename_path(path("dangling"), path("moved")).ok());
  EXPECT_TRUE(lexists(path("moved")));
}

TEST_F(FileOps, DeleteRemovesTreesButNeverWhatLinksPointTo) {
  ::mkdir(path("outside").c_str(), 0755);
  put("outside/keep.txt", "k");
  ::mkdir(path("tree").c_str(), 0755);
  ::mkdir(path("tree/sub").c_str(), 0755);
  ::mkdir(path("tree/sub/deeper").c_str(), 0755);
  put("tree/sub/deeper/f", "f");
  put("tree/top", "t");
  ::symlink(path("outside").c_str(), path("tree/sub/to-outside").c_str());
  ::symlink(path("outside").c_str(), path("link-top").c_str());
  ::symlink(path("gone").c_str(), path("dangling").c_str());
  put("plain", "p");

  for (auto p : {"tree", "link-top", "dangling", "plain"}) {
    auto r = delete_path(path(p));
    EXPECT_TRUE(r.ok()) << p << ": " << r.error();
    EXPECT_FALSE(lexists(path(p))) << p;
  }
  EXPECT_EQ(slurp(path("outside/keep.txt")), "k");
  EXPECT_EQ(delete_path(path("none")).error(), "路径不存在: " + path("none"));
}

// With the usual limit of 1024 descriptors, a tree of 3,000 nested folders (one file in each)
// goes whole: the depth of a tree is no reason for a delete to stop halfway.
TEST_F(FileOps, DeleteRemovesATreeDeeperThanTheDescriptorLimit) {
  constexpr int kDepth = 3000;
  // Made folder by folder relative to the last one: the whole path is longer than a system call
  // takes.
  ASSERT_EQ(::mkdir(path("deep").c_str(), 0755), 0);
  platform::UniqueFd cur(::open(path("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(cur.get(), "d", 0755), 0) << i;
    platform::UniqueFd file(::openat(cur.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.valid()) << i;
    cur.reset(::openat(cur.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(cur.valid()) << i;
  }
  cur.reset();

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(1024, old.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  auto r = delete_path(path("deep"));
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(lexists(path("deep")));
  if (!r.ok()) delete_path(path("deep"));  // what is left, now with descriptors enough
}

}  // namespace

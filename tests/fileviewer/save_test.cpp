/*
 * Saves real files through write_file and overwrite_file and checks the bytes on disk, what a save
 * must preserve and what a failed one leaves behind. write_file works through a temporary sibling
 * and a backup before it replaces the target, so many tests compare the folder's full listing to
 * catch leftovers. SaveHooks stand in for the backup or replace step and return an errno, which
 * makes failures repeatable. overwrite_file writes in place, and saves to FIFOs run on a second
 * thread so that a block shows up as a timeout.
 */
#include "fileviewer/save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>

#include "common/error_of.h"
#include "fileviewer/replace.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

class Save : public fvtest::TempDir {};

// Follows symbolic links and keeps the permission, set-id and sticky bits, dropping the file type.
// A failed stat is reported and gives 0, since the struct starts zeroed.
mode_t mode_of(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

}  // namespace

TEST_F(Save, CreatesFoldersAndWritesEachLabel) {
  struct Case {
    std::string label;
    std::string bytes;
  };
  const std::string text = "A\xE4\xBD\xA0\n";  // "A你"
  // An empty or unknown label writes the text as it is, so "GBK" in capitals does not convert.
  // With "gbk" the three bytes E4 BD A0 become C4 E3.
  const Case cases[] = {
      {"utf-8", text},
      {"", text},
      {"GBK", text},  // labels are compared exactly
      {"utf-8-bom", "\xEF\xBB\xBF" + text},
      {"gbk", "A\xC4\xE3\n"},
  };
  for (const Case& c : cases) {
    // The folders do not exist before the first case, so that save has to create both levels.
    // "none" stands in for the empty label to give the file a name.
    std::string p = path("new/deeper/" + (c.label.empty() ? "none" : c.label) + ".txt");
    auto r = write_file(p, text, c.label);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(slurp(p), c.bytes) << c.label;
  }
  // A new file gets 0666 less the umask, for example 0644 under 022. The umask can be read only by
  // setting it, so the lambda sets 0 and puts the old value back at once.
  EXPECT_EQ(
      mode_of(path("new/deeper/gbk.txt")), 0666 & ~[] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
      }());
}

TEST_F(Save, ReplacesTheFileAndLeavesNoSiblings) {
  std::string p = put("a.txt", "old");
  ASSERT_TRUE(write_file(p, "new", "utf-8"));
  EXPECT_EQ(slurp(p), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"a.txt"}));
}

TEST_F(Save, TheUsersOwnTmpAndBakFilesAreNeverTouched) {
  std::string p = put("a.txt", "old");
  // These are the obvious names for the save's own siblings. As both are taken by other content,
  // the save has to manage without overwriting or removing them.
  put("a.txt.tmp", "my notes");
  put("a.txt.bak", "my backup");
  ASSERT_TRUE(write_file(p, "new", "utf-8"));
  EXPECT_EQ(slurp(p), "new");
  EXPECT_EQ(slurp(path("a.txt.tmp")), "my notes");
  EXPECT_EQ(slurp(path("a.txt.bak")), "my backup");
  EXPECT_EQ(names(), (std::set<std::string>{"a.txt", "a.txt.tmp", "a.txt.bak"}));
}

TEST_F(Save, HardLinksAndMarkedFilesOfTheUserSurviveBothCommands) {
  // The save's mark names the sibling it was made for; this is one of an earlier version, which
  // named nothing.
  const char* kMark = "user.velmaro.save";
  struct Command {
    const char* name;
    std::function<void(const std::string& folder, const std::string& file)> save;
  } commands[] = {
      {"fv_write_file",
       [](const std::string& folder, const std::string& file) {
         auto r = write_file(folder + "/" + file, "new", "utf-8");
         EXPECT_TRUE(r) << r.error();
       }},
      {"fv_replace_in_files",
       [](const std::string& folder, const std::string& file) {
         FvSearchOpts only;
         // Limits each replace to one file. Without it the first call would change every matching
         // file in the folder, and later calls would not find their one file to change.
         only.include_glob = file;
         auto r = replace_in_files(folder, "old", "new", only);
         ASSERT_TRUE(r) << r.error();
         EXPECT_EQ(r->files_changed, 1u) << file;
       }},
  };
  for (const Command& c : commands) {
    const std::string folder = path(c.name);
    std::filesystem::create_directories(folder);
    auto at = [&](const std::string& name) { return folder + "/" + name; };
    auto put_old = [&](const std::string& name) { put(std::string(c.name) + "/" + name, "old"); };
    // a.txt has hard links with both sibling names, c.txt one named after d.txt's backup.
    put_old("a.txt");
    // Hard links share one inode, so writing a.txt in place would change the ".bak" and ".tmp"
    // names as well. The expected "old" under both shows that a.txt must end up as a new file.
    ASSERT_EQ(::link(at("a.txt").c_str(), at("a.txt.bak").c_str()), 0);
    ASSERT_EQ(::link(at("a.txt").c_str(), at("a.txt.tmp").c_str()), 0);
    put_old("b.txt");
    put(std::string(c.name) + "/b.txt.bak", "mine");
    // Sets the mark with an empty value: it is present but does not say which file it belongs to,
    // so b.txt.bak must not be taken for a leftover of b.txt.
    ASSERT_EQ(::setxattr(at("b.txt.bak").c_str(), kMark, "", 0, 0), 0);
    put_old("c.txt");
    // An extended attribute belongs to the inode, not the name. A mark left on c.txt's old file
    // would therefore also show on d.txt.bak.
    ASSERT_EQ(::link(at("c.txt").c_str(), at("d.txt.bak").c_str()), 0);
    put_old("d.txt");

    // c.txt is saved before d.txt on purpose: by then d.txt.bak would carry any mark left by the
    // first save, and the second could mistake it for its own backup.
    for (const char* file : {"a.txt", "b.txt", "c.txt", "d.txt"}) c.save(folder, file);

    const std::pair<std::string, std::string> want[] = {
        {"a.txt", "new"},      {"a.txt.bak", "old"}, {"a.txt.tmp", "old"}, {"b.txt", "new"},
        {"b.txt.bak", "mine"}, {"c.txt", "new"},     {"d.txt", "new"},     {"d.txt.bak", "old"},
    };
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.insert(e.path().filename().string());
    std::set<std::string> want_names;
    for (const auto& [name, bytes] : want) {
      want_names.insert(name);
      EXPECT_EQ(slurp(at(name)), bytes) << c.name << " " << name;
      // This file keeps the mark the test itself put on it, so the check for absent marks skips
      // it.
      if (name == "b.txt.bak") continue;
      // A negative result means that the attribute is absent: no mark may remain on saved files or
      // on the user's links.
      EXPECT_LT(::lgetxattr(at(name).c_str(), kMark, nullptr, 0), 0) << c.name << " " << name;
    }
    EXPECT_EQ(names, want_names) << c.name;
  }
}

TEST_F(Save, GbkRefusalWritesNothing) {
  std::string p = put("a.txt", "old bytes");
  auto r = write_file(p, "emoji \xF0\x9F\x98\x80", "gbk");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "内容包含 GBK 无法表示的字符，保存已取消（请改用 UTF-8 编码）");
  EXPECT_EQ(slurp(p), "old bytes");
  // The refusal must leave no temporary or backup file either.
  EXPECT_EQ(names(), (std::set<std::string>{"a.txt"}));
  EXPECT_TRUE(write_file(p, "emoji \xF0\x9F\x98\x80", "utf-8"));
}

TEST_F(Save, SymbolicLinksStayLinksAndTheirFileIsSaved) {
  std::filesystem::create_directories(path("real"));
  std::string real = put("real/file.txt", "old");
  // A relative target is resolved from the folder of the link, not from the working directory.
  ASSERT_EQ(::symlink("real/file.txt", path("relative").c_str()), 0);
  ASSERT_EQ(::symlink(path("relative").c_str(), path("chain").c_str()), 0);  // link to a link
  ASSERT_EQ(::symlink("real/missing.txt", path("dangling").c_str()), 0);

  // Goes through two links, chain to relative to real/file.txt. Replacing the path as given would
  // turn the link itself into a regular file, which the is_symlink checks below would catch.
  ASSERT_TRUE(write_file(path("chain"), "via chain", "utf-8"));
  EXPECT_EQ(slurp(real), "via chain");
  ASSERT_TRUE(write_file(path("relative"), "via link", "utf-8"));
  EXPECT_EQ(slurp(real), "via link");
  // The link's target does not exist yet, so the save creates real/missing.txt and leaves the link
  // alone.
  ASSERT_TRUE(write_file(path("dangling"), "created", "utf-8"));
  EXPECT_EQ(slurp(path("real/missing.txt")), "created");
  for (auto link : {"relative", "chain", "dangling"})
    EXPECT_TRUE(std::filesystem::is_symlink(path(link))) << link;
  EXPECT_EQ(names(), (std::set<std::string>{"real", "relative", "chain", "dangling"}));

  ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
  auto loop = write_file(path("loop"), "x", "utf-8");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "读取文件信息 失败 " + path("loop") +
                              ": Too many levels of symbolic links (os error 40)");
}

TEST_F(Save, ModeBitsAndOwnerAreKept) {
  std::string script = put("run.sh", "#!/bin/sh\necho old\n");
  // A usual umask of 022 would reduce a newly created 0775 file to 0755, so the mode has to be set
  // explicitly.
  ASSERT_EQ(::chmod(script.c_str(), 0775), 0);
  std::string frozen = put("frozen.txt", "old");
  // Replacing a file needs write permission on its folder, not on the file, so a read-only target
  // can still be saved.
  ASSERT_EQ(::chmod(frozen.c_str(), 0444), 0);
  // Giving a file to another user takes privileges, so ownership is checked just when running as
  // root.
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(script.c_str(), 4321, 4321), 0);
  }

  ASSERT_TRUE(write_file(script, "#!/bin/sh\necho new\n", "utf-8"));
  EXPECT_EQ(mode_of(script), 0775u);  // group write survives the umask
  EXPECT_EQ(slurp(script), "#!/bin/sh\necho new\n");
  if (root) {
    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
  ASSERT_TRUE(write_file(frozen, "new", "utf-8"));
  EXPECT_EQ(mode_of(frozen), 0444u);
  EXPECT_EQ(slurp(frozen), "new");
}

TEST_F(Save, FailedReplaceRollsBackTheOriginal) {
  std::string p = put("a.txt", "original");
  SaveHooks hooks;
  // The hook moves nothing and only reports EXDEV, 18 on Linux, so the save must undo its own
  // backup step.
  hooks.replace = [](const std::string&, const std::string&) { return EXDEV; };
  auto r = write_file(p, "new", "utf-8", &hooks);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "替换目标文件（已回滚原文件） 失败 " + p + ": Invalid cross-device link (os error 18)");
  EXPECT_EQ(slurp(p), "original");
  EXPECT_EQ(names(), (std::set<std::string>{"a.txt"}));

  // A new file: nothing to roll back, and no temporary file left.
  auto fresh = write_file(path("b.txt"), "new", "utf-8", &hooks);
  ASSERT_FALSE(fresh);
  EXPECT_EQ(names(), (std::set<std::string>{"a.txt"}));
}

TEST_F(Save, FailedBackupLeavesTheTargetUntouched) {
  std::string p = put("a.txt", "original");
  SaveHooks hooks;
  // Fails one step earlier than the replace hook: the message speaks of the backup and mentions no
  // rollback.
  hooks.backup = [](const std::string&, const std::string&) { return EBUSY; };
  auto r = write_file(p, "new", "utf-8", &hooks);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "备份原文件 失败 " + p + ": Device or resource busy (os error 16)");
  EXPECT_EQ(slurp(p), "original");
  EXPECT_EQ(names(), (std::set<std::string>{"a.txt"}));
}

TEST_F(Save, OnlyRegularFilesAreSaved) {
  auto dir = write_file(dir_, "x", "utf-8");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "这是一个目录，不能作为文件保存: " + dir_);

  std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for writing normally blocks until a reader comes, and there is none here, so an
  // answer in time shows that the type was checked first.
  auto fut = std::async(std::launch::async, [&] { return write_file(fifo, "x", "utf-8"); });
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto r = fut.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "这不是普通文件，不能保存: " + fifo);
  // The refusal must also not have replaced the FIFO with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  // An empty path gets as far as the replace step, and the message shows nothing between "失败 " and
  // the colon.
  auto empty = write_file("", "x", "utf-8");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(),
            "替换目标文件（已回滚原文件） 失败 : No such file or directory (os error 2)");

  // A path ending in "/" names a file "new" in the folder, which is not created; the temporary
  // sibling inside the missing "new" is what fails.
  auto slash = write_file(path("new/"), "x", "utf-8");
  ASSERT_FALSE(slash);
  EXPECT_EQ(slash.error(),
            "创建临时文件 失败 " + path("new/.tmp") + ": No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(path("new")));

  // A parent that is a file cannot be created.
  put("file", "x");
  // "file" is a regular file, so creating "file/sub" fails with ENOTDIR, and the error names the
  // folder, not the file to be saved.
  auto under_file = write_file(path("file/sub/a.txt"), "x", "utf-8");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(),
            "创建父目录 失败 " + path("file/sub") + ": Not a directory (os error 20)");
}

TEST_F(Save, OverwriteWritesInPlaceAndRefusesFifos) {
  std::string p = put("a.txt", "a much longer old content");
  // error_of gives nullopt on success. The new text is shorter than the old, so the file must also
  // be cut, or the old tail would follow "short".
  EXPECT_EQ(error_of(overwrite_file(p, "short")), std::nullopt);
  EXPECT_EQ(slurp(p), "short");
  EXPECT_EQ(error_of(overwrite_file(path("new.txt"), "created")), std::nullopt);
  EXPECT_EQ(slurp(path("new.txt")), "created");

  std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto fut = std::async(std::launch::async, [&] { return overwrite_file(fifo, "x"); });
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(fut.get());
  // The error is the bare system text: unlike write_file's messages, it names neither the step nor
  // the path.
  EXPECT_EQ(error_of(overwrite_file(dir_, "x")), "Is a directory (os error 21)");
}

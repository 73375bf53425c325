// Repository state, status, staging, discarding, ignoring and committing on real repositories.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "fileviewer/git/git.h"
#include "fixture.h"

using namespace velmaro;
using namespace gt;

namespace {

// Each test builds a real repository under root_, changes it with plain git or direct file writes,
// calls one of the velmaro::git functions and compares its answer. Where the effect on disk or in
// the index matters, it is checked again with plain git or by reading the file, so a wrong answer
// and a wrong effect are both noticed. Expected errors are compared by text, because the callers'
// messages and git's own wording both reach the user.
class Repo : public GitTest {};

Json entry(const std::string& path, const std::string& status) {
  return {{"path", path}, {"status", status}};
}

// The porcelain lines of the real status, for checks made around the code under test.
std::string porcelain(const fs::path& repo) {
  // The output is not trimmed: the first column is the index and the second the work tree, so the
  // leading space in " M a.txt" carries meaning.
  return git_ok(repo, {"status", "--porcelain"});
}

}  // namespace

TEST_F(Repo, StateOfFoldersAndRepositories) {
  fs::path plain = root_ / "plain";
  fs::create_directories(plain);
  // The fixture's GIT_CEILING_DIRECTORIES keeps git from finding a repository above root_, which
  // would turn this into true.
  EXPECT_EQ(ok(git::is_repo(plain.string())), false);
  EXPECT_EQ(ok(git::is_repo((root_ / "missing").string())), false);
  EXPECT_EQ(err(git::status(plain.string())), "不是一个 Git 仓库: " + plain.string());
  EXPECT_NE(err(git::summary(plain.string())).find("not a git repository"), std::string::npos);

  write_file(root_ / "file.txt", "x");
  EXPECT_EQ(err(git::init((root_ / "file.txt").string())),
            "不是一个目录: " + (root_ / "file.txt").string());
  EXPECT_EQ(err(git::init((root_ / "missing").string())),
            "目录不存在: " + (root_ / "missing").string());
  EXPECT_FALSE(fs::exists(root_ / "file.txt.git"));

  EXPECT_TRUE(ok(git::init(plain.string())).is_null());
  EXPECT_EQ(ok(git::is_repo(plain.string())), true);
  // A fresh repository has a branch but no commit, so head answers null rather than an error,
  // while status still names the branch.
  EXPECT_TRUE(ok(git::head(plain.string())).is_null());
  Json st = ok(git::status(plain.string()));
  EXPECT_EQ(st["branch"], "main");
  EXPECT_TRUE(st["upstream"].is_null());
  Json sum = ok(git::summary(plain.string()));
  EXPECT_EQ(sum["total"], 0);

  std::string hash = commit_file(plain, "a.txt", "a\n", "first");
  EXPECT_EQ(ok(git::head(plain.string())), hash);
}

TEST_F(Repo, StatusThroughARemote) {
  fs::path work = repo_with_remote("w");
  fs::path other = root_ / "other";
  git_ok(root_, {"clone", "-q", (root_ / "w.git").string(), other.string()});
  commit_file(other, "b.txt", "b\n", "theirs");
  git_ok(other, {"push", "-q", "origin", "main"});
  commit_file(work, "c.txt", "c\n", "ours");
  git_ok(work, {"fetch", "-q"});

  // MM, AD, a staged rename and an untracked file, with ahead 1 and behind 1.
  commit_file(work, "old.txt", "rename me\n", "to rename");
  // a.txt is staged as "two" and then becomes "three" on disk, so it differs both between HEAD and
  // index and between index and work tree.
  write_file(work / "a.txt", "two\n");
  git_ok(work, {"add", "a.txt"});
  write_file(work / "a.txt", "three\n");
  write_file(work / "d.txt", "d\n");
  git_ok(work, {"add", "d.txt"});
  // Deleting d.txt after staging it leaves an addition in the index and a deletion in the work
  // tree.
  fs::remove(work / "d.txt");
  git_ok(work, {"mv", "old.txt", "new name.txt"});
  write_file(work / "新.txt", "u\n");

  Json st = ok(git::status(work.string()));
  EXPECT_EQ(st["branch"], "main");
  EXPECT_EQ(st["upstream"], "origin/main");
  // The commits of c.txt and old.txt are ours alone, and the one of b.txt is theirs alone.
  EXPECT_EQ(st["ahead"], 2);
  EXPECT_EQ(st["behind"], 1);
  // A rename is one entry under its new name; old.txt does not appear.
  EXPECT_EQ(st["staged"],
            Json::array({entry("a.txt", "M"), entry("d.txt", "A"), entry("new name.txt", "R")}));
  EXPECT_EQ(st["unstaged"], Json::array({entry("a.txt", "M"), entry("d.txt", "D")}));
  // The name must come back as plain UTF-8, not in the quoted octal form git prints by default.
  EXPECT_EQ(st["untracked"], Json::array({entry("新.txt", "?")}));
  Json sum = ok(git::summary(work.string()));
  // The total adds the three lists, 3 + 2 + 1 = 6, so a.txt and d.txt count twice although only
  // four files are involved.
  EXPECT_EQ(sum, Json({{"branch", "main"},
                       {"upstream", "origin/main"},
                       {"ahead", 2},
                       {"behind", 1},
                       {"staged", 3},
                       {"unstaged", 2},
                       {"untracked", 1},
                       {"total", 6}}));

  // The upstream disappears from the remote: "gone", no counts.
  git_ok(work, {"stash", "-q", "-u"});
  // A second remote branch is made the upstream and then deleted, which leaves the branch
  // configured to follow something that no longer exists.
  git_ok(work, {"push", "-q", "origin", "main:side"});
  git_ok(work, {"branch", "-q", "-u", "origin/side"});
  git_ok(work, {"push", "-q", "origin", "--delete", "side"});
  git_ok(work, {"fetch", "-q", "--prune"});
  st = ok(git::status(work.string()));
  EXPECT_EQ(st["upstream"], "origin/side");
  EXPECT_EQ(st["ahead"], 0);
  EXPECT_EQ(st["behind"], 0);

  // Detached HEAD.
  git_ok(work, {"checkout", "-q", "--detach"});
  st = ok(git::status(work.string()));
  // Without a branch the name is the literal HEAD, and there is no upstream to report.
  EXPECT_EQ(st["branch"], "HEAD");
  EXPECT_TRUE(st["upstream"].is_null());
}

TEST_F(Repo, StatusHeaderIsReadInEnglishWhateverTheUserLocale) {
  fs::path repo = new_repo("r");
  ::setenv("LANGUAGE", "zh_CN", 1);
  ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
  // A repository without commits is used because its status header contains a sentence that git
  // translates, and the branch name has to be picked out of it. Both answers are taken while the
  // locale is set and compared afterwards.
  Json st = ok(git::status(repo.string()));
  std::string e = err(git::status((root_ / "home").string()));
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");
  EXPECT_EQ(st["branch"], "main");
  EXPECT_EQ(e, "不是一个 Git 仓库: " + (root_ / "home").string());
}

TEST_F(Repo, StageUnstageAndCommit) {
  fs::path repo = new_repo("r");
  write_file(repo / "a.txt", "a\n");
  write_file(repo / "b.txt", "b\n");
  // Without commits, unstaging takes the paths out of the index again.
  EXPECT_TRUE(ok(git::stage(repo.string(), {"a.txt", "b.txt"})).is_null());
  EXPECT_EQ(porcelain(repo), "A  a.txt\nA  b.txt\n");
  EXPECT_TRUE(ok(git::unstage(repo.string(), {"b.txt"})).is_null());
  // b.txt stays untracked from here on, which is why git later says "nothing added to commit"
  // rather than "nothing to commit".
  EXPECT_EQ(porcelain(repo), "A  a.txt\n?? b.txt\n");

  // A message of nothing but blanks, tabs and line ends counts as empty.
  EXPECT_EQ(err(git::commit(repo.string(), " \n\t ")), "提交信息不能为空");
  std::string hash = ok(git::commit(repo.string(), "subject line\n\nbody text"));
  EXPECT_EQ(hash, trimmed(git_ok(repo, {"rev-parse", "HEAD"})));
  // The body keeps its own line end and log adds another, hence the two at the end.
  EXPECT_EQ(git_ok(repo, {"log", "-1", "--format=%s|%b"}), "subject line|body text\n\n");
  // Nothing staged: git's own words, from its stdout.
  EXPECT_NE(err(git::commit(repo.string(), "again")).find("nothing added to commit"),
            std::string::npos);

  write_file(repo / "a.txt", "changed\n");
  EXPECT_TRUE(ok(git::stage(repo.string(), {"a.txt"})).is_null());
  // Now that HEAD exists, unstaging puts its version back in the index and leaves "changed" on
  // disk, so a.txt stays tracked and shows as " M".
  EXPECT_TRUE(ok(git::unstage(repo.string(), {"a.txt"})).is_null());
  EXPECT_EQ(porcelain(repo), " M a.txt\n?? b.txt\n");
  // An empty list starts no git at all: not even a missing folder is noticed.
  EXPECT_TRUE(ok(git::stage((root_ / "missing").string(), {})).is_null());
  EXPECT_TRUE(ok(git::unstage((root_ / "missing").string(), {})).is_null());
  EXPECT_TRUE(ok(git::discard((root_ / "missing").string(), {}, true)).is_null());
}

TEST_F(Repo, UnstageNeverStagesADeletion) {
  fs::path repo = new_repo("r");
  commit_file(repo, "a.txt", "a\n", "first");
  write_file(repo / "a.txt", "changed\n");
  git_ok(repo, {"add", "a.txt"});
  // A git whose reset fails although HEAD exists: removing from the index instead would stage
  // the deletion of a.txt.
  fs::path bin = root_ / "bin";
  // The script looks at every argument because options may stand before reset. It hands the rest
  // to git by absolute path, since a lookup through PATH would find the script itself again.
  write_file(
      bin / "git",
      "#!/bin/sh\nfor a; do [ \"$a\" = reset ] && { echo 'reset broke' >&2; exit 1; }; done\n"
      "exec /usr/bin/git \"$@\"\n");
  ::chmod((bin / "git").c_str(), 0755);
  // The old value is copied because the next setenv may invalidate the pointer from getenv.
  std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  std::string e = err(git::unstage(repo.string(), {"a.txt"}));
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(e, "reset broke");
  // The change is still staged as it was; a removal from the index would show "D" in the first
  // column.
  EXPECT_EQ(porcelain(repo), "M  a.txt\n");
}

TEST_F(Repo, DiscardTakesPathsLiterally) {
  fs::path repo = new_repo("r");
  write_file(repo / "a1.txt", "one\n");
  write_file(repo / "a[1].txt", "bracket\n");
  write_file(repo / ".gitignore", "*.log\n");
  git_ok(repo, {"add", "."});
  git_ok(repo, {"commit", "-q", "-m", "first"});
  write_file(repo / "a1.txt", "one changed\n");
  write_file(repo / "a[1].txt", "bracket changed\n");
  // Read as a pattern, a[1].txt also matches a1.txt, and the edit there would be lost.
  EXPECT_TRUE(ok(git::discard(repo.string(), {"a[1].txt"}, false)).is_null());
  EXPECT_EQ(read_file(repo / "a[1].txt"), "bracket\n");
  EXPECT_EQ(read_file(repo / "a1.txt"), "one changed\n");

  // Untracked: removed, directories too; what git leaves is reported in the given order.
  write_file(repo / "new[1].txt", "n\n");
  write_file(repo / "new1.txt", "keep\n");
  write_file(repo / "dir/x.txt", "x\n");
  write_file(repo / "debug.log", "ignored\n");
  // With true, the paths are untracked files to delete rather than tracked ones to restore.
  // new1.txt is the file that a pattern would wrongly take along.
  EXPECT_TRUE(ok(git::discard(repo.string(), {"new[1].txt", "dir/"}, true)).is_null());
  EXPECT_FALSE(fs::exists(repo / "new[1].txt"));
  EXPECT_FALSE(fs::exists(repo / "dir"));
  EXPECT_TRUE(fs::exists(repo / "new1.txt"));
  // debug.log is ignored and a1.txt is tracked, so a clean of untracked files touches neither, and
  // both are named.
  EXPECT_EQ(err(git::discard(repo.string(), {"debug.log", "a1.txt"}, true)),
            "未能删除：debug.log、a1.txt");
}

TEST_F(Repo, IgnoreAppendsNormalisedEntries) {
  fs::path repo = new_repo("r");
  fs::create_directories(repo / "logs");
  // Both entries mean the repository itself and normalise to nothing, so no file is created.
  EXPECT_EQ(ok(git::ignore(repo.string(), {".", "./"})), 0);
  EXPECT_FALSE(fs::exists(repo / ".gitignore"));

  // "./build/" loses its prefix, the backslash after dist becomes a slash, and logs gains a slash
  // because it is a directory on disk. The second dist/ equals the first, so three of the four are
  // counted.
  EXPECT_EQ(ok(git::ignore(repo.string(), {"./build/", "dist\\", "logs", "dist/"})), 3);
  EXPECT_EQ(read_file(repo / ".gitignore"), "build/\ndist/\nlogs/\n");
  // "build" is recognised as the existing "build/" although no such directory exists to tell.
  EXPECT_EQ(ok(git::ignore(repo.string(), {"build"})), 0);

  // A last line without its line end gets one before the new entries.
  write_file(repo / ".gitignore", "a.txt");
  EXPECT_EQ(ok(git::ignore(repo.string(), {"b.txt", "c.txt"})), 2);
  EXPECT_EQ(read_file(repo / ".gitignore"), "a.txt\nb.txt\nc.txt\n");
}

TEST_F(Repo, IgnoreEntriesNameFilesNotCommentsOrRules) {
  fs::path repo = new_repo("r");
  write_file(repo / "#notes.txt", "n\n");
  write_file(repo / "!keep.txt", "k\n");
  write_file(repo / ".gitignore", "*.txt\n");
  // Both files already match *.txt and are still added: entries are compared with the lines
  // present, not with what those lines ignore.
  EXPECT_EQ(ok(git::ignore(repo.string(), {"#notes.txt", "!keep.txt"})), 2);
  EXPECT_EQ(read_file(repo / ".gitignore"), "*.txt\n\\#notes.txt\n\\!keep.txt\n");
  // The escaped "!keep.txt" must not re-include anything: both files stay ignored.
  EXPECT_EQ(git_in(repo, {"check-ignore", "-q", "--", "#notes.txt"}).code, 0);
  // The last matching rule wins, so an unescaped "!keep.txt" would undo *.txt and make this exit
  // with 1.
  EXPECT_EQ(git_in(repo, {"check-ignore", "-q", "--", "!keep.txt"}).code, 0);
  // The duplicate check has to match the plain name with its escaped line.
  EXPECT_EQ(ok(git::ignore(repo.string(), {"#notes.txt"})), 0);

  // A line break would add a second rule: refused, and the file is untouched.
  EXPECT_NE(err(git::ignore(repo.string(), {"ok.txt", "a\n*"})).find("控制字符"),
            std::string::npos);
  // ok.txt was acceptable but is missing too: one bad entry refuses the whole list.
  EXPECT_EQ(read_file(repo / ".gitignore"), "*.txt\n\\#notes.txt\n\\!keep.txt\n");
}

TEST_F(Repo, IgnoreFileThatCannotBeRead) {
  fs::path repo = new_repo("r");
  fs::create_directories(repo / ".gitignore");
  // The number is EISDIR on Linux, where this text applies.
  EXPECT_EQ(err(git::ignore(repo.string(), {"x"})),
            "读取 .gitignore 失败：Is a directory (os error 21)");
}

// A cloned repository can carry a .gitignore that is a link (to a device, a pipe, another file)
// or a pipe: it is refused at once, and nothing behind it is read or written.
TEST_F(Repo, IgnoreFileOnlyAsARegularFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string error;
  };
  // The link's target lies in another repository, so a write that follows the link shows up there.
  fs::path outside = new_repo("elsewhere") / "notes.txt";
  write_file(outside, "mine\n");
  const Case cases[] = {
      {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       "读取 .gitignore 失败：.gitignore 是符号链接"},
      {"link to a file", [&](const fs::path& f) { fs::create_symlink(outside, f); },
       "读取 .gitignore 失败：.gitignore 是符号链接"},
      {"dangling link", [](const fs::path& f) { fs::create_symlink("missing", f); },
       "读取 .gitignore 失败：.gitignore 是符号链接"},
      {"pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
       "读取 .gitignore 失败：.gitignore 不是普通文件"},
      {"larger than 16 MiB",
       [](const fs::path& f) {
         // The file must exist before it can be resized. 17 MiB is just over the limit and takes
         // up hardly any disk space, since nothing is written into it.
         write_file(f, "");
         fs::resize_file(f, 17u << 20);
       },
       "读取 .gitignore 失败：.gitignore 超过 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The position in the array gives each case its own repository, kind-0 to kind-4.
    fs::path repo = new_repo(("kind-" + std::to_string(&c - cases)).c_str());
    c.make(repo / ".gitignore");
    // Opening a pipe without a writer, or reading /dev/zero to its end, would never return, so the
    // call runs on its own thread and has 30 seconds to answer.
    auto done = std::async(std::launch::async, [&] { return git::ignore(repo.string(), {"x"}); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(err(done.get()), c.error);
    // Writing through the dangling link would have created its target here.
    EXPECT_FALSE(fs::exists(repo / "missing"));
  }
  EXPECT_EQ(read_file(outside), "mine\n");
}

TEST_F(Repo, PathListsLongerThanOneCommandLine) {
  fs::path repo = new_repo("r");
  commit_file(repo, "kept.txt", "k\n", "first");
  // 12,000 paths of about 200 bytes: 2.4 MB of arguments, more than one command line may hold.
  const std::string dir(180, 'd');
  std::vector<std::string> files;
  for (int i = 0; i < 12000; ++i) {
    files.push_back(dir + "/f" + std::to_string(i) + ".txt");
    write_file(repo / files.back(), "x\n");
  }
  // With --name-only git prints one path per line, so counting line ends counts paths.
  auto count = [&](std::vector<std::string> args) {
    std::string out = git_ok(repo, std::move(args));
    return std::count(out.begin(), out.end(), '\n');
  };
  EXPECT_TRUE(ok(git::stage(repo.string(), files)).is_null());
  // The full count shows that no path was dropped or skipped where the list was split.
  EXPECT_EQ(count({"diff", "--cached", "--name-only"}), 12000);
  EXPECT_TRUE(ok(git::unstage(repo.string(), files)).is_null());
  EXPECT_EQ(count({"diff", "--cached", "--name-only"}), 0);

  // A failing run stops the rest: the parts before it are done, the ones after it are not.
  std::vector<std::string> broken = files;
  // Position 6000 leaves paths on both sides of the bad one, enough for complete runs before it
  // and after it.
  broken.insert(broken.begin() + 6000, "missing.txt");
  EXPECT_NE(err(git::stage(repo.string(), broken)).find("missing.txt"), std::string::npos);
  // How many are staged depends on where the list is split, so the checks ask just for some but
  // not all.
  auto staged = count({"diff", "--cached", "--name-only"});
  EXPECT_GT(staged, 0);
  EXPECT_LT(staged, 12000);
  // Emptying the index makes the files untracked again, as the discard below expects.
  git_ok(repo, {"reset", "-q"});

  EXPECT_TRUE(ok(git::discard(repo.string(), files, true)).is_null());
  EXPECT_FALSE(fs::exists(repo / files.front()));
  EXPECT_FALSE(fs::exists(repo / files.back()));
  // Empty output means that every listed file is gone and kept.txt is unchanged.
  EXPECT_EQ(porcelain(repo), "");
}

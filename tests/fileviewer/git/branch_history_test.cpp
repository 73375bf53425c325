// Branches, history, commit details and file contents at revisions on real repositories.
#include "common/text.h"
#include "fileviewer/git/git.h"
#include "fileviewer/git/history.h"
#include "fileviewer/git/runner.h"
#include "fixture.h"

using namespace velmaro;
using namespace gt;

namespace {

// Neither adds anything to GitTest; two names let gtest group and filter the tests by subject.
class Branches : public GitTest {};
class History : public GitTest {};

// Asks the bare repository itself, so a check after a remote delete doesn't rest on the tracking
// refs of the working clone.
std::string ls_remote(const fs::path& bare) {
  return git_ok(bare, {"ls-remote", "--heads", "."});
}

// The 1x1 PNG header and chunk bytes: zero bytes in the first few.
constexpr char kPngBytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0";
// The length is passed because a plain C string would end at the first zero byte, right after the
// 8-byte signature. The -1 drops the terminator the compiler adds.
const std::string kPng(kPngBytes, sizeof kPngBytes - 1);

}  // namespace

// One long scenario: each step works on the branches and the HEAD left by the one before, so a
// step moved or removed changes what the later ones see.
TEST_F(Branches, ListSwitchCreateRenameDelete) {
  fs::path work = repo_with_remote("w");
  fs::path bare = root_ / "w.git";
  fs::path other = root_ / "other";
  // A second clone pushes the branch, so the first knows it only as origin/feature after its
  // fetch. Made in `work`, it would be a local branch already.
  git_ok(root_, {"clone", "-q", bare.string(), other.string()});
  git_ok(other, {"checkout", "-q", "-b", "feature"});
  commit_file(other, "f.txt", "f\n", "feature work");
  git_ok(other, {"push", "-q", "origin", "feature"});
  git_ok(work, {"fetch", "-q"});

  Json b = ok(git::branches(work.string()));
  EXPECT_EQ(b["current"], "main");
  EXPECT_EQ(b["local"], Json::array({"main"}));
  EXPECT_EQ(b["remote"], Json::array({"origin/feature", "origin/main"}));

  // A remote branch by its short name becomes a local tracking branch.
  EXPECT_TRUE(ok(git::checkout(work.string(), "feature", false, std::nullopt)).is_null());
  // A branch made without tracking has no upstream, and git would fail here.
  EXPECT_EQ(trimmed(git_ok(work, {"rev-parse", "--abbrev-ref", "feature@{upstream}"})),
            "origin/feature");
  // Create with a blank start point: at HEAD.
  std::string feature_head = trimmed(git_ok(work, {"rev-parse", "HEAD"}));
  EXPECT_TRUE(ok(git::checkout(work.string(), "topic", true, "  ")).is_null());
  EXPECT_EQ(trimmed(git_ok(work, {"rev-parse", "topic"})), feature_head);
  // HEAD is on topic here, one commit ahead of main. An ignored start point would therefore show
  // up as a wrong hash, and untrimmed blanks as an unknown revision.
  EXPECT_TRUE(ok(git::checkout(work.string(), "from-main", true, " main ")).is_null());
  EXPECT_EQ(trimmed(git_ok(work, {"rev-parse", "from-main"})),
            trimmed(git_ok(work, {"rev-parse", "main"})));
  EXPECT_NE(err(git::checkout(work.string(), "topic", true, std::nullopt)).find("already exists"),
            std::string::npos);

  EXPECT_EQ(err(git::branch_rename(work.string(), "topic", " ")), "分支名不能为空");
  // Renames a branch that isn't checked out, so `current` has to stay from-main in the listing
  // that follows.
  EXPECT_TRUE(ok(git::branch_rename(work.string(), " topic ", "topic2")).is_null());
  b = ok(git::branches(work.string()));
  EXPECT_EQ(b["current"], "from-main");
  EXPECT_EQ(b["local"], Json::array({"feature", "from-main", "main", "topic2"}));

  // topic2 holds a commit main lacks: a plain delete refuses, a forced one goes through.
  git_ok(work, {"checkout", "-q", "main"});
  EXPECT_NE(err(git::branch_delete(work.string(), "topic2", false)).find("not fully merged"),
            std::string::npos);
  EXPECT_TRUE(ok(git::branch_delete(work.string(), "topic2", true)).is_null());
  // Points at the same commit as main, the current branch, so a plain delete has nothing to lose
  // and goes through.
  EXPECT_TRUE(ok(git::branch_delete(work.string(), "from-main", false)).is_null());

  // A single commit: detached HEAD, listed by git as a line of its own.
  std::string first = trimmed(git_ok(work, {"rev-parse", "main"}));
  EXPECT_TRUE(ok(git::checkout(work.string(), first, false, std::nullopt)).is_null());
  b = ok(git::branches(work.string()));
  // No branch is checked out, and the name reported is then HEAD itself, while the local list
  // opens with git's descriptive line.
  EXPECT_EQ(b["current"], "HEAD");
  EXPECT_EQ(b["local"][0].get<std::string>().find("(HEAD detached at"), 0u) << b;
  EXPECT_EQ(err(git::checkout(work.string(), " ", false, std::nullopt)), "分支名不能为空");
}

TEST_F(Branches, DeleteOnTheRemote) {
  fs::path work = repo_with_remote("w");
  fs::path bare = root_ / "w.git";
  // A branch with a slash in its own name: "origin/feature/x" has to be split at the first slash.
  // Split at the last one, it would name a remote called origin/feature.
  git_ok(work, {"push", "-q", "origin", "main:feature/x"});
  ASSERT_NE(ls_remote(bare).find("refs/heads/feature/x"), std::string::npos);
  EXPECT_TRUE(ok(git::branch_delete_remote(work.string(), " origin/feature/x ")).is_null());
  EXPECT_EQ(ls_remote(bare).find("refs/heads/feature/x"), std::string::npos);
  // No slash at all, nothing before it, and nothing after it once trimmed. The message quotes the
  // name after trimming, so "origin/ " appears as "origin/".
  for (std::string bad : {"main", "/main", "origin/ "})
    EXPECT_EQ(
        err(git::branch_delete_remote(work.string(), bad)),
        "无法识别的远程分支名：" + trimmed(std::string(trim(bad))) + "（应为 remote/branch 形式）");
  // The form is right but the branch isn't there, so this error comes from the push and only has
  // to mention the name.
  EXPECT_NE(err(git::branch_delete_remote(work.string(), "origin/nope")).find("nope"),
            std::string::npos);
}

TEST_F(Branches, NamesThatLookLikeOptionsAreRefused) {
  fs::path work = repo_with_remote("w");
  git_ok(work, {"branch", "feature"});
  // The whole output of `git branch`, star included. Comparing it again after the refused calls
  // shows that no branch was added, renamed or deleted and that HEAD didn't move.
  const std::string both = "  feature\n* main\n";
  ASSERT_EQ(git_ok(work, {"branch"}), both);
  EXPECT_EQ(err(git::branch_delete(work.string(), "-f", false)), "分支名不能以“-”开头：-f");
  EXPECT_FALSE(git::branch_rename(work.string(), "-f", "feature").ok());
  // The new name is checked as well as the old one, and the start point of a new branch below is
  // too.
  EXPECT_FALSE(git::branch_rename(work.string(), "main", "--force").ok());
  EXPECT_FALSE(git::checkout(work.string(), "-f", false, std::nullopt).ok());
  EXPECT_FALSE(git::checkout(work.string(), "x", true, "--orphan").ok());
  // Both halves of a remote branch name reach git as arguments, so each is tried with a leading
  // dash.
  EXPECT_FALSE(git::branch_delete_remote(work.string(), "--exec=x/main").ok());
  EXPECT_FALSE(git::branch_delete_remote(work.string(), "origin/--all").ok());
  EXPECT_EQ(git_ok(work, {"branch"}), both);
  EXPECT_NE(ls_remote(root_ / "w.git").find("refs/heads/main"), std::string::npos);

  // "." or a file name is a revision here, never an order to throw away changes.
  write_file(work / "a.txt", "local change\n");
  EXPECT_FALSE(git::checkout(work.string(), ".", false, std::nullopt).ok());
  EXPECT_FALSE(git::checkout(work.string(), "a.txt", false, std::nullopt).ok());
  EXPECT_EQ(read_file(work / "a.txt"), "local change\n");
}

TEST_F(History, LogPages) {
  fs::path repo = new_repo("r");
  std::vector<std::string> hashes;
  // Hashes are collected oldest first while the log lists newest first, so hashes[3] is the entry
  // just after the newest commit.
  for (int i = 0; i < 4; ++i)
    hashes.push_back(commit_file(repo, "f.txt", std::to_string(i), "c" + std::to_string(i)));
  git_ok(repo, {"commit", "-q", "--allow-empty", "-m", "with body\n\nline one\nline two\n\n\n"});

  // A limit of 0 asks for the default page of 50, not for nothing, so all five commits fit.
  Json all = ok(git::log(repo.string(), 0, 0));
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0]["subject"], "with body");
  EXPECT_EQ(all[0]["body"], "line one\nline two");
  EXPECT_EQ(all[1]["hash"], hashes[3]);
  EXPECT_EQ(all[1]["body"], "");
  EXPECT_EQ(all[1]["author"], "Tester");
  EXPECT_EQ(all[1]["email"], "tester@example.com");
  EXPECT_GT(all[1]["timestamp"].get<int64_t>(), 1600000000);

  // Limit 2, skip 2: the body commit and c3 are passed over, leaving c2 and c1.
  Json page = ok(git::log(repo.string(), 2, 2));
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0]["hash"], hashes[2]);
  EXPECT_EQ(page[1]["hash"], hashes[1]);
  EXPECT_EQ(ok(git::log(repo.string(), 1000, 4)).size(), 1u);
  // Skipping past the last commit is an empty page, not an error.
  EXPECT_EQ(ok(git::log(repo.string(), 10, 5)).size(), 0u);
}

TEST_F(History, PageSizeIsCapped) {
  // Only the arguments matter here: a fake git prints them.
  fs::path bin = root_ / "bin";
  // The first six arguments are dropped and the rest go to stderr with a failing exit, so they
  // come back as the error text of the call. Adding or removing an option ahead of --no-color
  // changes what `shift 6` leaves.
  write_file(bin / "git", "#!/bin/sh\nshift 6\nprintf '%s ' \"$@\" >&2; exit 1\n");
  fs::permissions(bin / "git", fs::perms::owner_all);
  // Copied into a string because setenv may invalidate the pointer getenv gave. PATH then holds
  // only the fake's folder, which is enough: the script names its shell by full path.
  std::string old_path = std::getenv("PATH");
  ::setenv("PATH", bin.c_str(), 1);
  std::string zero = err(git::log("/r", 0, 0));
  std::string big = err(git::log("/r", 1000, 30));
  ::setenv("PATH", old_path.c_str(), 1);
  // 0 becomes 50 and 1000 becomes 500, while the skip count passes through unchanged.
  EXPECT_NE(zero.find("--no-color -n 50 --skip 0 --"), std::string::npos) << zero;
  EXPECT_NE(big.find("--no-color -n 500 --skip 30 --"), std::string::npos) << big;
}

TEST_F(History, CommitDetailsFilesAndDiffs) {
  fs::path repo = new_repo("r");
  // The content stays the same through the `git mv` that follows, so git reports a rename (R) and
  // not a delete with an add.
  std::string root = commit_file(repo, "old.txt", "same content here\n", "root");
  git_ok(repo, {"mv", "old.txt", "new.txt"});
  write_file(repo / "img.png", kPng);
  git_ok(repo, {"add", "img.png"});
  git_ok(repo, {"commit", "-q", "-m", "rename and image"});
  std::string second = trimmed(git_ok(repo, {"rev-parse", "HEAD"}));

  // Given ten characters of the hash, the details answer with the full one.
  Json d = ok(git::commit_detail(repo.string(), second.substr(0, 10)));
  EXPECT_EQ(d["hash"], second);
  EXPECT_EQ(d["subject"], "rename and image");
  EXPECT_NE(d["diff"].get<std::string>().find("rename to new.txt"), std::string::npos);
  EXPECT_EQ(d["files"], Json::array({{{"path", "img.png"}, {"status", "A"}},
                                     {{"path", "new.txt"}, {"status", "R"}}}));

  Json f = ok(git::commit_files(repo.string(), second));
  EXPECT_EQ(f["parent"], root);
  // Unlike the entries of commit_detail, these carry the old path, which a later diff needs to
  // find the file at the parent. It is null for files that weren't renamed.
  EXPECT_EQ(f["files"][1], Json({{"path", "new.txt"}, {"oldPath", "old.txt"}, {"status", "R"}}));
  EXPECT_TRUE(f["files"][0]["oldPath"].is_null());
  // The first commit has no parent, reported as null.
  EXPECT_TRUE(ok(git::commit_files(repo.string(), root))["parent"].is_null());
  EXPECT_EQ(err(git::commit_files(repo.string(), "  ")), "提交 hash 不能为空");
  EXPECT_EQ(err(git::commit_detail(repo.string(), " ")), "提交 hash 不能为空");
  EXPECT_EQ(err(git::commit_file_diff(repo.string(), "", std::nullopt, "a", std::nullopt)),
            "提交 hash 不能为空");

  // A rename compares the old path at the parent with the new path at the commit.
  Json side = ok(git::commit_file_diff(repo.string(), second, root, "new.txt", "old.txt"));
  Json same = Json::object({{"original", "same content here\n"},
                            {"modified", "same content here\n"},
                            {"isBinary", false},
                            {"truncated", false}});
  EXPECT_EQ(side, same);
  // Added at this commit: nothing before it.
  side = ok(git::commit_file_diff(repo.string(), second, root, "img.png", std::nullopt));
  // For a binary file both sides stay empty and only the flag tells it apart from an empty text
  // file; the zero bytes in kPng make it binary.
  Json binary =
      Json::object({{"original", ""}, {"modified", ""}, {"isBinary", true}, {"truncated", false}});
  EXPECT_EQ(side, binary);
  side = ok(git::commit_file_diff(repo.string(), root, std::nullopt, "old.txt", std::nullopt));
  EXPECT_EQ(side["modified"], "same content here\n");
}

TEST_F(History, MergeCommitReportsItsFirstParent) {
  fs::path repo = new_repo("r");
  commit_file(repo, "a.txt", "a\n", "root");
  git_ok(repo, {"checkout", "-q", "-b", "side"});
  std::string side = commit_file(repo, "b.txt", "b\n", "side");
  git_ok(repo, {"checkout", "-q", "main"});
  // This commit makes the two branches diverge. Without it the merge would fast-forward and there
  // would be no merge commit to ask about.
  std::string main_tip = commit_file(repo, "c.txt", "c\n", "main");
  git_ok(repo, {"merge", "-q", "--no-edit", "side"});
  Json f = ok(git::commit_files(repo.string(), "HEAD"));
  // The revision comes back as it was passed, not resolved to a hash.
  EXPECT_EQ(f["hash"], "HEAD");
  EXPECT_EQ(f["parent"], main_tip);
}

TEST_F(History, SizeCapsOnRealCommits) {
  fs::path repo = new_repo("r");
  std::string exact(git::kRevisionCap, 'a');
  // Replaces a byte rather than adding one, so the size stays exactly at the cap.
  exact[100] = '\n';
  commit_file(repo, "exact.txt", exact, "exact");
  // One byte over the cap, which pins the limit from both sides: the file of exactly kRevisionCap
  // bytes comes whole, this one is cut.
  commit_file(repo, "over.txt", exact + "b", "over");
  Json e =
      ok(git::commit_file_diff(repo.string(), "HEAD~1", std::nullopt, "exact.txt", std::nullopt));
  EXPECT_EQ(e["truncated"], false);
  EXPECT_EQ(e["modified"].get<std::string>().size(), git::kRevisionCap);
  Json o = ok(git::commit_file_diff(repo.string(), "HEAD", "HEAD~1", "over.txt", std::nullopt));
  EXPECT_EQ(o["truncated"], true);
  // The file doesn't exist at the parent, which reads as empty text.
  EXPECT_EQ(o["original"], "");
  // The first kRevisionCap bytes are `exact` itself, so only the final "b" is lost, and the marker
  // is added after it.
  EXPECT_EQ(o["modified"], exact + "\n…（内容过大，已截断）\n");

  // The patch of the big commit is cut at 512 KiB.
  Json d = ok(git::commit_detail(repo.string(), "HEAD"));
  std::string patch = d["diff"];
  // The marker comes on top of the cap and isn't counted in it.
  EXPECT_EQ(patch.size(), git::kPatchCap + git::kPatchCutMarker.size());
  EXPECT_TRUE(patch.ends_with("\n…（diff 过大，已截断）\n"));
}

TEST_F(History, HashesThatLookLikeOptionsRunNothing) {
  fs::path repo = new_repo("r");
  commit_file(repo, "a.txt", "a\n", "root");
  fs::path target = root_ / "x";
  // The first would make git write its output to `target`, so the missing file at the end shows
  // that the option never took effect. The second is a harmless flag that has to be refused all
  // the same.
  for (std::string bad : {"--output=" + target.string(), std::string("-p")}) {
    EXPECT_EQ(err(git::commit_detail(repo.string(), bad)), "提交 hash不能以“-”开头：" + bad);
    EXPECT_FALSE(git::commit_files(repo.string(), bad).ok());
    EXPECT_FALSE(
        git::commit_file_diff(repo.string(), bad, std::nullopt, "a.txt", std::nullopt).ok());
    // The parent is checked like the commit, here beside a valid commit so that only the parent
    // can be the cause.
    EXPECT_FALSE(git::commit_file_diff(repo.string(), "HEAD", bad, "a.txt", std::nullopt).ok());
    EXPECT_FALSE(git::show_file(repo.string(), bad, "a.txt").ok());
  }
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(History, ShowFileAndDiff) {
  fs::path repo = new_repo("r");
  write_file(repo / "staged.txt", "s\n");
  git_ok(repo, {"add", "staged.txt"});
  // No commits yet: HEAD names nothing, which reads as "no version there".
  EXPECT_EQ(ok(git::show_file(repo.string(), "HEAD", "staged.txt")), "");
  // An empty or blank revision means the index, so the staged text is there before any commit
  // exists.
  EXPECT_EQ(ok(git::show_file(repo.string(), "", "staged.txt")), "s\n");
  git_ok(repo, {"commit", "-q", "-m", "root"});
  write_file(repo / "dir/only-here.txt", "w\n");
  // The file is only in the working tree. Neither HEAD nor the index has it, so both calls answer
  // with empty text instead of the file's content.
  EXPECT_EQ(ok(git::show_file(repo.string(), "HEAD", "dir\\only-here.txt")), "");
  EXPECT_EQ(ok(git::show_file(repo.string(), " ", "dir/only-here.txt")), "");
  EXPECT_EQ(ok(git::show_file(repo.string(), "nosuchrev", "staged.txt")), "");
  EXPECT_EQ(ok(git::show_file(repo.string(), "HEAD", "staged.txt")), "s\n");
  // A missing version is empty text, but a folder that is no repository is an error; the two must
  // not be mixed up.
  EXPECT_NE(
      err(git::show_file((root_ / "home").string(), "HEAD", "x")).find("not a git repository"),
      std::string::npos);

  write_file(repo / "staged.txt", "s2\n");
  std::string unstaged = ok(git::diff(repo.string(), std::nullopt, false));
  EXPECT_NE(unstaged.find("+s2"), std::string::npos);
  // The change isn't staged yet, so the staged diff is empty; after the `add` below the same call
  // shows it.
  EXPECT_EQ(ok(git::diff(repo.string(), "staged.txt", true)), "");
  git_ok(repo, {"add", "staged.txt"});
  EXPECT_NE(ok(git::diff(repo.string(), "staged.txt", true)).get<std::string>().find("+s2"),
            std::string::npos);
}

// The git runner, the probe and the readers of git's listings.
#include <sys/stat.h>

#include "common/error_of.h"
#include "fileviewer/git/git.h"
#include "fileviewer/git/history.h"
#include "fileviewer/git/runner.h"
#include "fileviewer/git/status.h"
#include "fixture.h"

using namespace velmaro;
using namespace gt;

namespace {

// PATH replaced for one test; restored after.
class PathGuard {
 public:
  // The old value is copied into a std::string before setenv runs, because setenv may invalidate
  // the pointer getenv returned. An unset PATH is remembered as "", so it comes back as set but
  // empty.
  explicit PathGuard(const std::string& path)
      : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", path.c_str(), 1);
  }
  // Running in the destructor restores PATH even when a failed ASSERT leaves the test early, so
  // the next test can still find the installed git.
  ~PathGuard() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A stand-in git: a shell script, for answers no installed git gives.
void fake_git(const fs::path& dir, const std::string& body) {
  // The script has to end up executable, or the PATH lookup would not run it. Tests call this
  // again with the same folder to change the answers in the middle of a test.
  write_file(dir / "git", "#!/bin/sh\n" + body + "\n");
  ::chmod((dir / "git").c_str(), 0755);
}

class Runner : public GitTest {};

}  // namespace

// A usable git is reported with both flags true and both error fields as JSON null, not as empty
// strings.
TEST_F(Runner, ProbeAcceptsTheInstalledGit) {
  Json j = ok(git::probe());
  EXPECT_EQ(j["available"], true);
  EXPECT_EQ(j["versionOk"], true);
  EXPECT_TRUE(j["version"].is_string());
  EXPECT_TRUE(j["errorKind"].is_null());
  EXPECT_TRUE(j["error"].is_null());
}

// Each row swaps in a new fake git and compares the whole answer. The command failing (available
// is false) is kept apart from a git that ran but gave an old or unreadable version (available is
// true, versionOk is false).
TEST_F(Runner, ProbeReadsWhatAFakeGitAnswers) {
  struct Case {
    std::string script;
    bool available;
    // JSON null when no version could be read, so Json is used here instead of std::string.
    Json version;
    bool version_ok;
    Json kind;
    Json error;
  };
  // The limit is 2.13: 2.13.0 passes and 2.12.5 does not. A bare "2" still parses and ranks below
  // 2.13, while "2." has an empty second part and is unparsable. 99999999999 is also refused; it
  // is more than 32 bits can hold (4294967295). When the command fails, its stderr becomes the
  // error, and with no output the text names the command and its exit code.
  const std::vector<Case> cases = {
      {"echo 'git version 2.13.0'", true, "2.13.0", true, nullptr, nullptr},
      {"echo 'git version 2.43.0.windows.1'", true, "2.43.0.windows.1", true, nullptr, nullptr},
      {"echo 'git version 3.0'", true, "3.0", true, nullptr, nullptr},
      {"echo 'git version 2.12.5'", true, "2.12.5", false, "version-too-old", "2.12.5 < 2.13"},
      {"echo 'git version 2'", true, "2", false, "version-too-old", "2 < 2.13"},
      {"echo 'git version 2.'", true, nullptr, false, "unparsable", "git version 2."},
      {"echo 'git version abc'", true, nullptr, false, "unparsable", "git version abc"},
      {"echo 'git version 99999999999.1'", true, nullptr, false, "unparsable",
       "git version 99999999999.1"},
      {"echo boom >&2; exit 1", false, nullptr, false, "exec-failed", "boom"},
      {"exit 3", false, nullptr, false, "exec-failed", "git --version 退出码 Some(3)"},
  };
  fs::path bin = root_ / "bin";
  // PATH holds nothing but the fake's folder, so the installed git cannot answer. The scripts need
  // no other program, since echo and exit are built into the shell.
  PathGuard path(bin.string());
  for (const auto& c : cases) {
    fake_git(bin, c.script);
    Json j = ok(git::probe());
    // The script is streamed into every check so that a failure names its row.
    EXPECT_EQ(j["available"], c.available) << c.script;
    EXPECT_EQ(j["version"], c.version) << c.script;
    EXPECT_EQ(j["versionOk"], c.version_ok) << c.script;
    EXPECT_EQ(j["errorKind"], c.kind) << c.script;
    EXPECT_EQ(j["error"], c.error) << c.script;
  }
}

TEST_F(Runner, ProbeAndCommandsWithoutGit) {
  // The folder exists but is empty, so the lookup of git ends in ENOENT, which is the "os error 2"
  // in the texts below.
  fs::create_directories(root_ / "empty");
  PathGuard path((root_ / "empty").string());
  Json j = ok(git::probe());
  EXPECT_EQ(j["available"], false);
  EXPECT_EQ(j["errorKind"], "not-found");
  EXPECT_EQ(j["error"], "No such file or directory (os error 2)");
  EXPECT_EQ(
      err(git::status(root_.string())),
      "无法执行 git（请确认已安装 Git 并在 PATH 中）: No such file or directory (os error 2)");
  // These two never fail.
  EXPECT_TRUE(ok(git::head(root_.string())).is_null());
  // Callers get "" here and null from head, so a missing git looks the same to them as having no
  // branch or commit to show.
  EXPECT_EQ(git::current_branch(root_.string()), "");
}

// The failure text is chosen in order: stderr if git wrote there, else stdout, else a sentence
// built from the arguments and the exit code. The steps below take these in turn, first with the
// real git and then with a fake one.
TEST_F(Runner, FailureTextsComeFromGit) {
  fs::path repo = new_repo("r");
  // Exit 128 with a message on stderr: that line, without its newline.
  auto r = git::run_git_text(root_.string(), {"rev-parse", "HEAD"});
  // root_ itself is not a repository; the one just made lies in a subfolder, so git run in root_
  // does not find it.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().find("fatal: not a git repository"), 0u) << r.error();
  EXPECT_NE(r.error().back(), '\n');
  // Exit 1 with the reason on stdout only (nothing staged).
  r = git::run_git_text(repo.string(), {"commit", "-m", "x"});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("nothing to commit"), std::string::npos) << r.error();
  // Exit 0 with nothing printed.
  r = git::run_git_text(repo.string(), {"status", "--porcelain"});
  // Empty output with exit code 0 is a success holding "", so callers must test ok() and not
  // whether text came back.
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "");

  fs::path bin = root_ / "bin";
  // The subcommand is the seventh argument: two -c options with their values take four places, -C
  // and the folder take two more. A pull therefore writes to stderr and exits with 1 before "out"
  // is printed.
  fake_git(bin, "echo warning >&2; [ \"$7\" = pull ] && exit 1; echo out; exit 0");
  PathGuard path(bin.string());
  r = git::run_git_text(repo.string(), {"pull", "--no-edit"});
  EXPECT_EQ(r.error(), "warning");
  // With both streams silent the text is made up from the caller's arguments joined by spaces. The
  // -c and -C options that the runner adds are left out of it.
  fake_git(bin, "exit 1");
  r = git::run_git_text(repo.string(), {"pull", "--no-edit"});
  EXPECT_EQ(r.error(), "git pull --no-edit 执行失败（退出码 1）");
  // Warnings on stderr do not spoil a success; stdout is kept untrimmed.
  fake_git(bin, "echo warning >&2; printf 'out\\n'");
  r = git::run_git_text(repo.string(), {"status"});
  EXPECT_EQ(*r, "out\n");
}

TEST_F(Runner, GitRunsWithoutTerminalLocksOrDrivers) {
  // What the child actually gets: arguments and environment.
  fs::path bin = root_ / "bin";
  // The output has four lines: the arguments each closed by "|", five environment values, the
  // target of stdin, and field 7 of the stat file. $$ is the shell's own process id, so /proc/$$
  // describes the process started as git and not readlink or cut. The ":-" forms print a word for
  // an unset variable, which keeps "unset" distinguishable from a value.
  fake_git(bin,
           "printf '%s|' \"$@\"; echo; echo \"$GIT_TERMINAL_PROMPT $GIT_PAGER "
           "$GIT_LITERAL_PATHSPECS ${GIT_OPTIONAL_LOCKS:-none} ${LC_ALL:-unset}\"; "
           "readlink /proc/$$/fd/0; cut -d' ' -f7 /proc/$$/stat");
  // readlink and cut are separate programs, so the system folders are needed too. The fake's
  // folder comes first so that it wins over an installed git.
  PathGuard path(bin.string() + ":/usr/bin:/bin");
  ::unsetenv("LC_ALL");
  // read_only and english each add one variable to the three that are set anyway. "/repo" need not
  // exist, because the fake ignores its -C argument.
  auto r = git::run_git_text("/repo", {"status"}, git::GitEnv{.read_only = true, .english = true});
  ASSERT_TRUE(r.ok()) << r.error();
  // The second line reads in script order: GIT_TERMINAL_PROMPT=0, GIT_PAGER=cat,
  // GIT_LITERAL_PATHSPECS=1, then GIT_OPTIONAL_LOCKS=0 from read_only and LC_ALL=C from english.
  EXPECT_EQ(*r,
            "-c|core.quotepath=false|-c|core.fsmonitor=false|-C|/repo|status|\n"
            "0 cat 1 0 C\n/dev/null\n0\n");  // tty_nr 0: no controlling terminal
  // With the default GitEnv the first three values stay, while GIT_OPTIONAL_LOCKS and LC_ALL are
  // not set. The latter holds because the test removed LC_ALL from its own environment beforehand.
  r = git::run_git_text("/repo", {"commit"});
  EXPECT_NE(r->find("0 cat 1 none unset\n"), std::string::npos) << *r;
}

TEST_F(Runner, NetworkRunsGetBatchSshUnlessTheUserChoseTheirOwn) {
  fs::path bin = root_ / "bin";
  // A network run first asks git config about the ssh command. Exit code 1 is git's answer for a
  // key that is not set, so the runner goes on to supply its own command.
  fake_git(bin,
           "[ \"$7\" = config ] && exit 1; echo \"${GIT_SSH_COMMAND:-none}|"
           "${GIT_HTTP_LOW_SPEED_LIMIT:-none}|${GIT_HTTP_LOW_SPEED_TIME:-none}\"");
  PathGuard path(bin.string());
  ::unsetenv("GIT_SSH_COMMAND");
  ::unsetenv("GIT_SSH");
  auto r = git::run_git_text("/repo", {"push"}, git::GitEnv{.network = true});
  // BatchMode makes ssh fail instead of waiting for a password nobody can type. An interval of 15
  // seconds with 4 unanswered tries gives up on a silent server after about 60 seconds, the same
  // span as the low-speed time for HTTP.
  EXPECT_EQ(*r,
            "ssh -o BatchMode=yes -o ConnectTimeout=30 -o ServerAliveInterval=15 -o "
            "ServerAliveCountMax=4|1|60\n");
  ::setenv("GIT_SSH_COMMAND", "my-ssh", 1);
  // The user's GIT_SSH_COMMAND passes through unchanged. The HTTP limits do not depend on it and
  // are still set.
  r = git::run_git_text("/repo", {"push"}, git::GitEnv{.network = true});
  ::unsetenv("GIT_SSH_COMMAND");
  EXPECT_EQ(*r, "my-ssh|1|60\n");
  // A repository's own core.sshCommand is left in charge too.
  fake_git(bin,
           "[ \"$7\" = config ] && { echo 'core.sshcommand my-ssh'; exit 0; }; "
           "echo \"${GIT_SSH_COMMAND:-none}\"");
  r = git::run_git_text("/repo", {"pull"}, git::GitEnv{.network = true});
  // The variable has to stay unset here, because git lets GIT_SSH_COMMAND override
  // core.sshCommand.
  EXPECT_EQ(*r, "none\n");
}

TEST(FileSide, BinaryWindowAndCap) {
  // The NUL lands at offset 7999, the last byte of the 8000-byte window that is searched. One byte
  // further on it lies outside, and the content counts as text.
  std::string s(7999, 'a');
  s += '\0';
  EXPECT_TRUE(git::file_side_from(s).binary);
  s = std::string(8000, 'a') + '\0';
  auto side = git::file_side_from(s);
  EXPECT_FALSE(side.binary);
  // Text keeps a NUL found past the window: 8000 letters plus that byte.
  EXPECT_EQ(side.text.size(), 8001u);

  // Content of exactly the cap is left alone; one more byte brings the cut, and the marker is
  // added on top of the cap.
  std::string exact(git::kRevisionCap, 'x');
  side = git::file_side_from(exact);
  EXPECT_FALSE(side.truncated);
  EXPECT_EQ(side.text, exact);
  side = git::file_side_from(exact + "y");
  EXPECT_TRUE(side.truncated);
  EXPECT_EQ(side.text, exact + "\n…（内容过大，已截断）\n");
  // Sizes are in UTF-8 bytes: two newlines, 11 characters of three bytes each.
  EXPECT_EQ(git::kRevisionCutMarker.size(), 35u);
  // A character divided at the cut becomes U+FFFD.
  side = git::file_side_from(std::string(git::kRevisionCap - 1, 'x') + "é");
  // The first byte of "é" is the last one kept. Replacing that single byte by the three of U+FFFD
  // makes the text longer than the cap, before the marker's newline follows.
  EXPECT_EQ(side.text.substr(git::kRevisionCap - 1, 4), "\xEF\xBF\xBD\n");
}

TEST(Patch, CutAtTheCapOnACharacterBoundary) {
  std::string exact(git::kPatchCap, 'x');
  EXPECT_EQ(git::cap_patch(exact), exact);
  EXPECT_EQ(git::cap_patch(exact + "y"), exact + "\n…（diff 过大，已截断）\n");
  EXPECT_EQ(git::kPatchCutMarker.size(), 34u);
  // "中" (3 bytes) straddles the cap: it goes whole.
  std::string straddle = std::string(git::kPatchCap - 1, 'x') + "中";
  // Unlike file_side_from, cap_patch leaves no U+FFFD: it steps back to kPatchCap - 1 bytes and
  // then adds the marker.
  EXPECT_EQ(git::cap_patch(straddle),
            std::string(git::kPatchCap - 1, 'x') + "\n…（diff 过大，已截断）\n");
}

TEST(Lines, TrimmedAndRemoteFilters) {
  // The HEAD entry is dropped because it is a pointer to another branch, not a branch of its own.
  EXPECT_EQ(git::remote_branch_lines("  origin/HEAD\n  origin/main\n\n"),
            std::vector<std::string>{"origin/main"});
  EXPECT_EQ(git::trimmed_nonempty_lines(" a \r\n\n b"), (std::vector<std::string>{"a", "b"}));
}

TEST(Refusal, ValuesThatLookLikeOptions) {
  // The second argument is the label that opens the message, and the refused value is repeated at
  // its end.
  EXPECT_EQ(error_of(git::check_option("--output=/tmp/x", "提交 hash")),
            "提交 hash不能以“-”开头：--output=/tmp/x");
  // Blanks in front do not hide the dash, and the message shows the value untrimmed.
  EXPECT_EQ(error_of(git::check_option(" -f", "分支名")), "分支名不能以“-”开头： -f");
  EXPECT_EQ(error_of(git::check_option("feature-x", "分支名")), std::nullopt);
}

TEST(StatusParse, Samples) {
  using E = std::vector<std::pair<std::string, std::string>>;
  // Reduces entries to path and status, keeping their order, so that a list can be compared with a
  // table row in one step.
  auto pairs = [](const std::vector<git::FileEntry>& v) {
    E out;
    for (auto& e : v) out.emplace_back(e.path, e.status);
    return out;
  };
  struct Case {
    std::string out;
    std::string branch;
    // nullopt means that the header names no upstream. A "[gone]" upstream keeps its name and has
    // zero for both counts.
    std::optional<std::string> upstream;
    uint32_t ahead, behind;
    E staged, unstaged, untracked;
  };
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs that end each record; a plain C string would stop at the
  // first. In the two status letters the first is the staged state and the second the unstaged
  // one: "MM" enters both lists, " M" just the second. A rename takes the next record as its old
  // path, so old.txt gives no entry. "!!" is skipped, "behind x" counts as 0, and without a header
  // the branch is "".
  const std::vector<Case> cases = {
      {"## main...origin/main [ahead 2, behind 1]\0 M src/a.ts\0?? new.txt\0"s,
       "main",
       "origin/main",
       2,
       1,
       {},
       {{"src/a.ts", "M"}},
       {{"new.txt", "?"}}},
      {"## main\0"s, "main", std::nullopt, 0, 0, {}, {}, {}},
      {"## main...origin/main [gone]\0"s, "main", "origin/main", 0, 0, {}, {}, {}},
      {"## HEAD (no branch)\0"s, "HEAD", std::nullopt, 0, 0, {}, {}, {}},
      {"## No commits yet on main\0"s, "main", std::nullopt, 0, 0, {}, {}, {}},
      {"## Initial commit on dev\0"s, "dev", std::nullopt, 0, 0, {}, {}, {}},
      {"## main\0R  new.txt\0old.txt\0MM a.txt\0AD b.txt\0!! dist/\0"s,
       "main",
       std::nullopt,
       0,
       0,
       {{"new.txt", "R"}, {"a.txt", "M"}, {"b.txt", "A"}},
       {{"a.txt", "M"}, {"b.txt", "D"}},
       {}},
      {"## main...origin/main [behind x]\0UU c.txt\0"s,
       "main",
       "origin/main",
       0,
       0,
       {{"c.txt", "U"}},
       {{"c.txt", "U"}},
       {}},
      {" M a.txt\0"s, "", std::nullopt, 0, 0, {}, {{"a.txt", "M"}}, {}},
  };
  for (const auto& c : cases) {
    auto st = git::parse_status(c.out);
    EXPECT_EQ(st.branch, c.branch) << c.out;
    EXPECT_EQ(st.upstream, c.upstream) << c.out;
    EXPECT_EQ(st.ahead, c.ahead) << c.out;
    EXPECT_EQ(st.behind, c.behind) << c.out;
    EXPECT_EQ(pairs(st.entries.staged), c.staged) << c.out;
    EXPECT_EQ(pairs(st.entries.unstaged), c.unstaged) << c.out;
    EXPECT_EQ(pairs(st.entries.untracked), c.untracked) << c.out;
  }
}

TEST(HistoryParse, LogAndNameStatus) {
  using namespace std::string_literals;
  // The literal is split after \x1f because a hex escape swallows following hex digits: "\x1fAnn"
  // would read the A as part of the escape. A record has six fields and ends in NUL, with a
  // newline before the next. The last record has just two fields and is dropped, hence two
  // entries.
  auto entries = git::parse_log(
      "h1\x1f"
      "Ann\x1f"
      "a@x\x1f"
      "1700000000\x1f"
      "subject\x1f"
      "body\n\n\0\n"
      "h2\x1f"
      "Bob\x1f"
      "b@x\x1f"
      "notanumber\x1f"
      "s2\x1f\0\nshort\x1f"
      "x\0"s);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].hash, "h1");
  EXPECT_EQ(entries[0].timestamp, 1700000000);
  // The newlines that end the body are trimmed.
  EXPECT_EQ(entries[0].body, "body");
  // An unreadable timestamp becomes 0 and the commit stays in the list.
  EXPECT_EQ(entries[1].timestamp, 0);
  EXPECT_EQ(entries[1].body, "");

  // A rename record carries two paths, old before new, while the others carry one. The newline in
  // front of "D" must be stripped, or it would become part of the status.
  auto ns = git::parse_name_status("M\0a.txt\0R100\0old.txt\0new.txt\0\nD\0gone.txt\0"s);
  ASSERT_EQ(ns.size(), 3u);
  EXPECT_EQ(ns[1].path, "new.txt");
  // The similarity score is cut off: "R100" becomes "R".
  EXPECT_EQ(ns[1].status, "R");
  EXPECT_EQ(ns[1].old_path, "old.txt");
  EXPECT_EQ(ns[2].path, "gone.txt");
  EXPECT_EQ(ns[2].status, "D");
  // One sign is accepted, a second makes the text invalid and gives 0.
  EXPECT_EQ(git::parse_i64_or_zero("+-5"), 0);
  EXPECT_EQ(git::parse_i64_or_zero("-5"), -5);
}

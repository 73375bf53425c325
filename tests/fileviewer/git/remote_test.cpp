// Pull and push against a bare remote.
#include "fileviewer/git/git.h"
#include "fixture.h"

#include <unistd.h>

using namespace velmaro;
using namespace gt;

namespace {

// Pull and push run on a clone whose origin is a bare repository in the same temp folder, so no
// network is needed. A second clone plays the other person by committing and pushing there, and
// results are read back with plain git, from the bare repository where a push is concerned. The
// failure tests clone first and then point origin at a loopback address.
class Remote : public GitTest {};

}  // namespace

TEST_F(Remote, PullMergesAndAConflictShowsUp) {
  fs::path work = repo_with_remote("w");
  fs::path other = root_ / "other";
  git_ok(root_, {"clone", "-q", (root_ / "w.git").string(), other.string()});

  commit_file(other, "b.txt", "b\n", "theirs");
  git_ok(other, {"push", "-q", "origin", "main"});
  std::string out = ok(git::pull(work.string()));
  EXPECT_TRUE(fs::exists(work / "b.txt"));
  // With nothing new on the remote, the answer is git's own stdout, line end included.
  EXPECT_EQ(ok(git::pull(work.string())), "Already up to date.\n");

  // Both sides now rewrite the single line "one" of a.txt from the same base, so the merge must
  // conflict. The fixture's pull.rebase = false matters here: without a chosen strategy, newer git
  // refuses diverged branches before merging.
  commit_file(other, "a.txt", "theirs\n", "theirs again");
  git_ok(other, {"push", "-q", "origin", "main"});
  commit_file(work, "a.txt", "ours\n", "ours");
  // The fetch's lines (stderr) and the merge's verdict (stdout) together.
  std::string e = err(git::pull(work.string()));
  // Position 0 means that the fetch's lines come before the merge's.
  EXPECT_EQ(e.find("From "), 0u) << e;
  EXPECT_NE(e.find("CONFLICT (content): Merge conflict in a.txt"), std::string::npos) << e;
  Json st = ok(git::status(work.string()));
  // An unmerged path is listed on both sides, with status U in each.
  EXPECT_EQ(st["staged"], Json::array({{{"path", "a.txt"}, {"status", "U"}}}));
  EXPECT_EQ(st["unstaged"], Json::array({{{"path", "a.txt"}, {"status", "U"}}}));
}

TEST_F(Remote, PullWithoutUpstreamFails) {
  fs::path work = repo_with_remote("w");
  // A branch started from local main gets no upstream by default.
  git_ok(work, {"checkout", "-q", "-b", "local-only"});
  EXPECT_NE(err(git::pull(work.string())).find("no tracking information"), std::string::npos);
}

TEST_F(Remote, PushAndPublish) {
  fs::path work = repo_with_remote("w");
  fs::path bare = root_ / "w.git";
  std::string tip = commit_file(work, "c.txt", "c\n", "ours");
  EXPECT_TRUE(ok(git::push(work.string(), false, false)).is_string());
  // Asking the bare repository shows that the commit arrived, not just that the clone believes so.
  EXPECT_EQ(trimmed(git_ok(bare, {"rev-parse", "main"})), tip);

  git_ok(work, {"checkout", "-q", "-b", "feature"});
  std::string feature = commit_file(work, "f.txt", "f\n", "feature");
  EXPECT_FALSE(git::push(work.string(), false, false).ok());  // no upstream yet
  // The last argument publishes the branch: the same push that failed without it now creates
  // feature on the remote and records it as upstream.
  EXPECT_TRUE(ok(git::push(work.string(), false, true)).is_string());
  EXPECT_EQ(trimmed(git_ok(bare, {"rev-parse", "feature"})), feature);
  EXPECT_EQ(trimmed(git_ok(work, {"rev-parse", "--abbrev-ref", "feature@{upstream}"})),
            "origin/feature");

  // A forced push is lease-protected: it replaces what we last saw, nothing newer.
  git_ok(work, {"commit", "-q", "--amend", "-m", "feature amended"});
  std::string amended = trimmed(git_ok(work, {"rev-parse", "HEAD"}));
  // The amended commit replaces the published one instead of following it, so a plain push is not
  // a fast-forward and is rejected.
  EXPECT_FALSE(git::push(work.string(), false, false).ok());
  EXPECT_TRUE(ok(git::push(work.string(), true, true)).is_string());
  EXPECT_EQ(trimmed(git_ok(bare, {"rev-parse", "feature"})), amended);

  git_ok(work, {"checkout", "-q", "--detach"});
  EXPECT_EQ(err(git::push(work.string(), false, true)),
            "当前处于游离 HEAD，没有可发布的分支；请先切换或新建分支");
}

TEST_F(Remote, UnreachableRemoteFailsAtOnce) {
  // Nothing listens there: git reports it instead of waiting.
  fs::path work = repo_with_remote("w");
  // The address changes after cloning, because the clone itself needs a remote that works.
  git_ok(work, {"remote", "set-url", "origin", "http://127.0.0.1:9/nothing.git"});
  std::string e = err(git::pull(work.string()));
  EXPECT_FALSE(e.empty());
}

TEST_F(Remote, CredentialsAreNeverPromptedFor) {
  // A loopback server that asks every request for a password.
  velmaro::platform::SpawnOptions so;
  // Port 0 lets the system pick a free port, which the script prints and flushes before it starts
  // serving. Answering GET is enough, as both fetch and push over HTTP begin with one.
  so.argv = {"python3", "-c",
             "import http.server as h\n"
             "class H(h.BaseHTTPRequestHandler):\n"
             "  def do_GET(s):\n"
             "    s.send_response(401); s.send_header('WWW-Authenticate', 'Basic realm=x')\n"
             "    s.send_header('Content-Length', '0'); s.end_headers()\n"
             "  def log_message(s, *a): pass\n"
             "s = h.HTTPServer(('127.0.0.1', 0), H)\n"
             "print(s.server_port, flush=True)\n"
             "s.serve_forever()\n"};
  auto server = velmaro::platform::spawn(so);
  ASSERT_TRUE(server.ok()) << server.error();
  // The port is read byte by byte up to the line end, since the server keeps running and its
  // output has no end to wait for.
  std::string port;
  char c;
  while (::read(server->out().get(), &c, 1) == 1 && c != '\n') port += c;
  // If the script died before printing, the read ends at once and leaves this empty.
  ASSERT_FALSE(port.empty());

  fs::path work = repo_with_remote("w");
  git_ok(work, {"remote", "set-url", "origin", "http://127.0.0.1:" + port + "/r.git"});
  std::string e = err(git::pull(work.string()));
  EXPECT_NE(e.find("terminal prompts disabled"), std::string::npos) << e;
  // Push makes its own connection, so it is checked separately from pull.
  e = err(git::push(work.string(), false, false));
  EXPECT_NE(e.find("terminal prompts disabled"), std::string::npos) << e;
}

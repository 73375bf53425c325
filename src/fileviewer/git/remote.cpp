// Pull and push. Both run with the network settings of run_git (no prompts, ssh in batch mode,
// stall limits) and without a time limit of our own: killing git in the middle of a merge would
// leave a lock or a half-done merge behind.
#include "common/text.h"
#include "fileviewer/git/git.h"
#include "fileviewer/git/runner.h"

namespace velmaro::git {
namespace {

constexpr GitEnv kNetwork{.network = true};

Answer text_or_error(Expected<std::string> r) {
  return r ? Answer::value(std::move(*r)) : Answer::fail(r.error());
}

}  // namespace

Answer pull(const std::string& path) {
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  const std::vector<std::string> args = {"pull", "--no-edit"};
  auto r = run_git(path, args, kNetwork);
  if (!r) return Answer::fail(r.error());
  if (r->code == 0) return Answer::value(lossy_utf8(r->out));
  // A pull splits its report: the fetch's lines go to stderr, the merge's verdict ("CONFLICT
  // ...", "Automatic merge failed") to stdout. The fetch lines alone would hide why it failed.
  std::string err(trim(lossy_utf8(r->err))), out(trim(lossy_utf8(r->out)));
  if (!err.empty() && !out.empty()) return Answer::fail(err + "\n" + out);
  return Answer::fail(git_failure_text(*r, args));
}

Answer push(const std::string& path, bool force, bool publish) {
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  std::vector<std::string> args = {"push"};
  if (force) args.push_back("--force-with-lease");
  if (publish) {
    std::string branch = current_branch(path);
    if (branch.empty() || branch == "HEAD")
      return Answer::fail("当前处于游离 HEAD，没有可发布的分支；请先切换或新建分支");
    args.insert(args.end(), {"--set-upstream", "origin", branch});
  }
  return text_or_error(run_git_text(path, args, kNetwork));
}

}  // namespace velmaro::git

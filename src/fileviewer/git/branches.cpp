// Branches: list, switch, create, rename, delete, delete on the remote.
#include "common/text.h"
#include "fileviewer/git/git.h"
#include "fileviewer/git/runner.h"

namespace velmaro::git {
namespace {

constexpr const char* kEmptyName = "分支名不能为空";
constexpr const char* kBranch = "分支名";

OJson list_json(const std::vector<std::string>& v) {
  return OJson(v);
}

// For commands run for their effect: git's output is dropped on success and the page gets null,
// while a failure passes on the runner's error text.
Answer null_or_error(const Expected<std::string>& r) {
  return r ? Answer::null() : Answer::fail(r.error());
}

}  // namespace

// Both lists must succeed: the first query that fails ends the call with its error, so the page
// never gets local branches without remote ones.
Answer branches(const std::string& path) {
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  GitEnv query{.read_only = true};
  auto local = run_git_text(path, {"branch", "--format=%(refname:short)"}, query);
  if (!local) return Answer::fail(local.error());
  auto remote = run_git_text(path, {"branch", "-r", "--format=%(refname:short)"}, query);
  if (!remote) return Answer::fail(remote.error());
  OJson j = OJson::object();
  j["current"] = current_branch(path);
  j["local"] = list_json(trimmed_nonempty_lines(*local));
  j["remote"] = list_json(remote_branch_lines(*remote));
  return answer(j);
}

Answer checkout(const std::string& path, const std::string& branch, bool create,
                const OptText& start_point) {
  // A start point of blanks counts as none; otherwise the trimmed text is what gets checked and
  // passed on.
  std::optional<std::string> start;
  if (start_point && !trim(*start_point).empty()) start = std::string(trim(*start_point));
  if (trim(branch).empty()) return Answer::fail(kEmptyName);
  // The name goes ahead of the "--", where git still parses options, so it has to pass this check
  // before any command is built.
  if (auto ok = check_option(branch, kBranch); !ok) return Answer::fail(ok.error());
  if (start)
    if (auto ok = check_option(*start, "起点"); !ok) return Answer::fail(ok.error());
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  // The trailing "--" makes git read the name as a revision only: "." or a file name is then an
  // unknown reference instead of an order to throw away the changes of those files.
  std::vector<std::string> args = {"checkout"};
  if (create) args.push_back("-b");
  args.push_back(branch);
  // Creating "fix" from "main" runs "checkout -b fix main --". Without `create` the start point is
  // still checked but left out, giving "checkout fix --".
  if (create && start) args.push_back(*start);
  args.push_back("--");
  return null_or_error(run_git_text(path, args));
}

Answer branch_rename(const std::string& path, const std::string& old_name,
                     const std::string& new_name) {
  std::string from(trim(old_name)), to(trim(new_name));
  if (from.empty() || to.empty()) return Answer::fail(kEmptyName);
  if (auto ok = check_option(from, kBranch); !ok) return Answer::fail(ok.error());
  if (auto ok = check_option(to, kBranch); !ok) return Answer::fail(ok.error());
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  // With the lower-case -m git refuses to rename onto another existing branch, so that case comes
  // back as an error and the other branch is kept.
  return null_or_error(run_git_text(path, {"branch", "-m", "--", from, to}));
}

Answer branch_delete(const std::string& path, const std::string& branch, bool force) {
  std::string name(trim(branch));
  if (name.empty()) return Answer::fail(kEmptyName);
  if (auto ok = check_option(name, kBranch); !ok) return Answer::fail(ok.error());
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  // -d makes git refuse a branch whose commits are not merged; -D deletes it regardless, and its
  // unmerged commits may then be hard to find again.
  return null_or_error(run_git_text(path, {"branch", force ? "-D" : "-d", "--", name}));
}

Answer branch_delete_remote(const std::string& path, const std::string& remote_branch) {
  std::string s(trim(remote_branch));
  // The first slash ends the remote's name and later ones belong to the branch: "origin/feature/x"
  // splits into "origin" and "feature/x".
  size_t slash = s.find('/');
  // Both halves must be non-empty, so "main", "/main" and "origin/" are all refused before git
  // runs.
  if (slash == std::string::npos || slash == 0 || slash + 1 == s.size())
    return Answer::fail("无法识别的远程分支名：" + s + "（应为 remote/branch 形式）");
  std::string remote = s.substr(0, slash), name = s.substr(slash + 1);
  if (auto ok = check_option(remote, "远程名"); !ok) return Answer::fail(ok.error());
  if (auto ok = check_option(name, kBranch); !ok) return Answer::fail(ok.error());
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  // This deletes the branch in the remote repository itself, not just the local record of it,
  // hence a push marked as using the network.
  return null_or_error(
      run_git_text(path, {"push", remote, "--delete", "--", name}, GitEnv{.network = true}));
}

}  // namespace velmaro::git

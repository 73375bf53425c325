// Commands of the git panel, over the git command-line tool.
#include "fileviewer/git/git.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

// The repository folder and the files in it are handed to git as paths (Args::path).
std::string repo_refusal(const std::string& p) {
  // The refused path is appended as it came, so the page can show which repository value was
  // turned away.
  return "仓库路径中含有 U+0000：" + p;
}
// Kept apart from the repository wording because several commands take both kinds of path: in
// fv_git_show_file a bad `path` and a bad `file` then give different messages.
std::string file_refusal(const std::string& p) {
  return "文件路径中含有 U+0000：" + p;
}

// Reads `path`, then runs `f(path)` when every argument could be read.
template <class F>
Answer with_path(Call& c, F f) {
  // The readers hand back a value even when the argument is bad, and the failure is seen at the
  // check below. `path` must therefore not be used before that check.
  std::string path = c.args.path("path", repo_refusal);
  VELMARO_TRY_ARGS(c.args);
  // `F` is deduced from a bare function name, so this works as long as the git function passed is
  // not overloaded; an overloaded one would need a lambda or a cast.
  return f(path);
}

// Commands that need nothing but the repository go through with_path; the others read their
// arguments themselves and check once after the last read. Every entry runs in
// Mode::CommandThread, pull and push included.
const Command kCommands[] = {
    {"fv_git_probe", Mode::CommandThread, [](Call&) { return git::probe(); }},
    {"fv_git_is_repo", Mode::CommandThread, [](Call& c) { return with_path(c, git::is_repo); }},
    {"fv_git_init", Mode::CommandThread, [](Call& c) { return with_path(c, git::init); }},
    {"fv_git_show_file", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // A revision is not a file path, so it is read as text and needs no refusal wording.
       auto rev = c.args.text("rev");
       auto file = c.args.path("file", file_refusal);
       VELMARO_TRY_ARGS(c.args);
       return git::show_file(path, rev, file);
     }},
    {"fv_git_status", Mode::CommandThread, [](Call& c) { return with_path(c, git::status); }},
    {"fv_git_summary", Mode::CommandThread, [](Call& c) { return with_path(c, git::summary); }},
    {"fv_git_diff", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // May be left out, in which case git::diff receives no file and settles what is compared.
       auto file = c.args.opt_path("file", file_refusal);
       bool staged = c.args.boolean("staged");
       VELMARO_TRY_ARGS(c.args);
       return git::diff(path, file, staged);
     }},
    {"fv_git_head", Mode::CommandThread, [](Call& c) { return with_path(c, git::head); }},
    {"fv_git_stage", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // One refused file ends the command at the check, before git::stage is called, so the
       // remaining files of the list are not staged either.
       auto files = c.args.paths("files", file_refusal);
       VELMARO_TRY_ARGS(c.args);
       return git::stage(path, files);
     }},
    {"fv_git_unstage", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       auto files = c.args.paths("files", file_refusal);
       VELMARO_TRY_ARGS(c.args);
       return git::unstage(path, files);
     }},
    {"fv_git_discard", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       auto files = c.args.paths("files", file_refusal);
       // Read before the check like the paths: discarding loses work, so it must not start while
       // the flag is unreadable.
       bool untracked = c.args.boolean("untracked");
       VELMARO_TRY_ARGS(c.args);
       return git::discard(path, files, untracked);
     }},
    {"fv_git_ignore", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // Ignore entries are patterns such as `*.log`, not names of existing files, hence texts
       // rather than paths.
       auto entries = c.args.texts("entries");
       VELMARO_TRY_ARGS(c.args);
       return git::ignore(path, entries);
     }},
    {"fv_git_commit", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // An empty message is not turned away here; git::commit decides about it.
       auto message = c.args.text("message");
       VELMARO_TRY_ARGS(c.args);
       return git::commit(path, message);
     }},
    {"fv_git_branches", Mode::CommandThread, [](Call& c) { return with_path(c, git::branches); }},
    {"fv_git_checkout", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       auto branch = c.args.text("branch");
       bool create = c.args.boolean("create");
       // Optional: {branch: "fix", create: true} without a start point reaches git::checkout with
       // `start` unset.
       auto start = c.args.opt_text("startPoint");
       VELMARO_TRY_ARGS(c.args);
       return git::checkout(path, branch, create, start);
     }},
    {"fv_git_branch_rename", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // Both names are plain strings, so the compiler would not notice a swap: the old name goes
       // first.
       auto old_name = c.args.text("oldName");
       auto new_name = c.args.text("newName");
       VELMARO_TRY_ARGS(c.args);
       return git::branch_rename(path, old_name, new_name);
     }},
    {"fv_git_branch_delete", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       auto branch = c.args.text("branch");
       bool force = c.args.boolean("force");
       VELMARO_TRY_ARGS(c.args);
       return git::branch_delete(path, branch, force);
     }},
    {"fv_git_branch_delete_remote", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // Unlike the local deletion there is no force flag to pass on.
       auto remote_branch = c.args.text("remoteBranch");
       VELMARO_TRY_ARGS(c.args);
       return git::branch_delete_remote(path, remote_branch);
     }},
    {"fv_git_log", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // Neither number is capped here. They share a type, so their order in the call matters:
       // limit, then skip.
       uint32_t limit = c.args.u32("limit");
       uint32_t skip = c.args.u32("skip");
       VELMARO_TRY_ARGS(c.args);
       return git::log(path, limit, skip);
     }},
    {"fv_git_commit_detail", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       auto hash = c.args.text("hash");
       VELMARO_TRY_ARGS(c.args);
       return git::commit_detail(path, hash);
     }},
    {"fv_git_commit_files", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       auto hash = c.args.text("hash");
       VELMARO_TRY_ARGS(c.args);
       return git::commit_files(path, hash);
     }},
    {"fv_git_commit_file_diff", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       auto hash = c.args.text("hash");
       // A root commit has no parent, so this may be absent. `oldPath` below is optional too and
       // shares the file wording, since it also names a file of the repository.
       auto parent = c.args.opt_text("parent");
       auto file = c.args.path("file", file_refusal);
       auto old_path = c.args.opt_path("oldPath", file_refusal);
       VELMARO_TRY_ARGS(c.args);
       return git::commit_file_diff(path, hash, parent, file, old_path);
     }},
    {"fv_git_pull", Mode::CommandThread, [](Call& c) { return with_path(c, git::pull); }},
    {"fv_git_push", Mode::CommandThread,
     [](Call& c) {
       auto path = c.args.path("path", repo_refusal);
       // Two adjacent booleans, force before publish; setting both is not refused at this level.
       bool force = c.args.boolean("force");
       bool publish = c.args.boolean("publish");
       VELMARO_TRY_ARGS(c.args);
       return git::push(path, force, publish);
     }},
};

}  // namespace

// The span points into the static table and takes its length from it, so a new entry needs no
// count to be updated.
std::span<const Command> git_commands() {
  return kCommands;
}

}  // namespace velmaro::shell

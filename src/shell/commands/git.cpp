// Commands of the git panel, over the git command-line tool.
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

Answer path_only(Call& c) {
  c.args.text("path");
  return unavailable(c);
}

Answer path_files(Call& c) {
  c.args.text("path");
  c.args.texts("files");
  return unavailable(c);
}

Answer path_hash(Call& c) {
  c.args.text("path");
  c.args.text("hash");
  return unavailable(c);
}

const Command kCommands[] = {
    {"fv_git_probe", Mode::Sync, unavailable},
    {"fv_git_is_repo", Mode::Sync, path_only},
    {"fv_git_init", Mode::Sync, path_only},
    {"fv_git_show_file", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.text("rev");
       c.args.text("file");
       return unavailable(c);
     }},
    {"fv_git_status", Mode::Sync, path_only},
    {"fv_git_summary", Mode::Sync, path_only},
    {"fv_git_diff", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.opt_text("file");
       c.args.boolean("staged");
       return unavailable(c);
     }},
    {"fv_git_head", Mode::Sync, path_only},
    {"fv_git_stage", Mode::Sync, path_files},
    {"fv_git_unstage", Mode::Sync, path_files},
    {"fv_git_discard", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.texts("files");
       c.args.boolean("untracked");
       return unavailable(c);
     }},
    {"fv_git_ignore", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.texts("entries");
       return unavailable(c);
     }},
    {"fv_git_commit", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.text("message");
       return unavailable(c);
     }},
    {"fv_git_branches", Mode::Sync, path_only},
    {"fv_git_checkout", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.text("branch");
       c.args.boolean("create");
       c.args.opt_text("startPoint");
       return unavailable(c);
     }},
    {"fv_git_branch_rename", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.text("oldName");
       c.args.text("newName");
       return unavailable(c);
     }},
    {"fv_git_branch_delete", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.text("branch");
       c.args.boolean("force");
       return unavailable(c);
     }},
    {"fv_git_branch_delete_remote", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.text("remoteBranch");
       return unavailable(c);
     }},
    {"fv_git_log", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.u32("limit");
       c.args.u32("skip");
       return unavailable(c);
     }},
    {"fv_git_commit_detail", Mode::Sync, path_hash},
    {"fv_git_commit_files", Mode::Sync, path_hash},
    {"fv_git_commit_file_diff", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.text("hash");
       c.args.opt_text("parent");
       c.args.text("file");
       c.args.opt_text("oldPath");
       return unavailable(c);
     }},
    {"fv_git_pull", Mode::Sync, path_only},
    {"fv_git_push", Mode::Sync,
     [](Call& c) {
       c.args.text("path");
       c.args.boolean("force");
       c.args.boolean("publish");
       return unavailable(c);
     }},
};

}  // namespace

std::span<const Command> git_commands() { return kCommands; }

}  // namespace velmaro::shell

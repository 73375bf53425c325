// The file viewer's version control: the 24 fv_git_ commands over the git command-line tool.
//
// Every command takes the repository folder as the page gave it, runs git there, and answers a
// JSON value or an error text for the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/answer.h"

namespace velmaro::git {

using Files = std::vector<std::string>;
using OptText = std::optional<std::string>;

// Whether a usable git (2.13 or newer) is installed.
Answer probe();

// Repository state and working-tree status.
Answer is_repo(const std::string& path);
Answer init(const std::string& path);
Answer head(const std::string& path);
Answer status(const std::string& path);
Answer summary(const std::string& path);

// Staging, discarding, ignoring and committing.
Answer stage(const std::string& path, const Files& files);
Answer unstage(const std::string& path, const Files& files);
Answer discard(const std::string& path, const Files& files, bool untracked);
Answer ignore(const std::string& path, const Files& entries);
Answer commit(const std::string& path, const std::string& message);

// Branches.
Answer branches(const std::string& path);
Answer checkout(const std::string& path, const std::string& branch, bool create,
                const OptText& start_point);
Answer branch_rename(const std::string& path, const std::string& old_name,
                     const std::string& new_name);
Answer branch_delete(const std::string& path, const std::string& branch, bool force);
Answer branch_delete_remote(const std::string& path, const std::string& remote_branch);

// History, commit details and file contents at revisions.
Answer log(const std::string& path, uint32_t limit, uint32_t skip);
Answer commit_detail(const std::string& path, const std::string& hash);
Answer commit_files(const std::string& path, const std::string& hash);
Answer commit_file_diff(const std::string& path, const std::string& hash, const OptText& parent,
                        const std::string& file, const OptText& old_path);
Answer show_file(const std::string& path, const std::string& rev, const std::string& file);
Answer diff(const std::string& path, const OptText& file, bool staged);

// Pull and push.
Answer pull(const std::string& path);
Answer push(const std::string& path, bool force, bool publish);

}  // namespace velmaro::git

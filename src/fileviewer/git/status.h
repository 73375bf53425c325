// The working-tree status as git's porcelain v1 output (NUL separated, with the branch header)
// describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace velmaro::git {

struct FileEntry {
  std::string path;
  std::string status;  // one letter; "?" for untracked
};

struct EntryLists {
  std::vector<FileEntry> staged, unstaged, untracked;
};

struct RepoStatus {
  std::string branch;  // "HEAD" when detached, "" without a branch header
  std::optional<std::string> upstream;
  uint32_t ahead = 0, behind = 0;
  EntryLists entries;
};

EntryLists parse_status_entries(std::string_view records);
// The whole output of `status --porcelain=v1 -z --branch`.
RepoStatus parse_status(std::string_view output);
Expected<RepoStatus> read_status(const std::string& dir);

}  // namespace velmaro::git

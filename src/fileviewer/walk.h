// The workspace walk that the searches share: depth first (a folder's entries right after the
// folder), each folder in the order the file system lists it, never following a link. Folders
// below the root whose names pass is_skipped_dir_name are neither visited nor entered.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

namespace velmaro::fileviewer {

struct WalkEntry {
  const std::string& path;  // the root joined with the names below it (bytes as found)
  std::string_view name;    // the last component (the root: its own path's last part)
  const struct stat& st;    // not following links
  int depth;                // 0 for the root
};

// Visits the root (when it is a folder), then everything below it; entries that cannot be read
// are skipped. `visit` answers false to end the walk.
void walk_tree(const std::string& root, const std::function<bool(const WalkEntry&)>& visit);

}  // namespace velmaro::fileviewer

// The workspace walk that the searches share: depth first (a folder's entries right after the
// folder), each folder in the order the file system lists it, never following a link. Folders
// below the root whose names pass is_skipped_dir_name are neither visited nor entered.
//
// Every entry is reached relative to its open folder, and only a few folders are open at once,
// so neither PATH_MAX nor the descriptor limit bounds how deep the walk goes.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace velmaro::fileviewer {

struct WalkEntry {
  const std::string& path;  // the root joined with the names below it (bytes as found; it may be
                            // too long to open: open `name` in `folder_fd` instead)
  const std::string& name;  // the last component (the root: its own path's last part)
  const struct stat& st;    // not following links
  int depth;                // 0 for the root
  int folder_fd;            // the folder holding the entry, open during the visit; -1 for the root
};

// Visits the root (when it is a folder), then everything below it; entries that cannot be read
// are skipped. `visit` answers false to end the walk.
void walk_tree(const std::string& root, const std::function<bool(const WalkEntry&)>& visit);

}  // namespace velmaro::fileviewer

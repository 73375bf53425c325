// The explorer's file operations: existence test, create, rename and permanent deletion. None of
// them replaces anything that already exists, and none follows a link out of the tree it works
// on.
#pragma once

#include <functional>
#include <string>

#include "common/expected.h"

namespace velmaro::fileviewer {

// Whether the path's metadata can be read, following links.
bool path_exists(const std::string& path);
// An empty file; missing parent folders are created first.
Expected<void> create_file(const std::string& path);
// The folder with all missing ancestors.
Expected<void> create_dir(const std::string& path);

// Test seam: runs between the checks and the rename call.
struct RenameHooks {
  std::function<void()> after_check;
};
// Renames on one file system; a name that appears after the check is still never replaced.
Expected<void> rename_path(const std::string& old_path, const std::string& new_path,
                           const RenameHooks* hooks = nullptr);

// A folder is removed with everything inside; links are removed as links, never followed.
Expected<void> delete_path(const std::string& path);

}  // namespace velmaro::fileviewer

/*
 * Walks a folder tree and turns each entry whose name contains the query into a listing record.
 * The root is checked before the query, so a missing root fails even for a blank query, which
 * otherwise gives an empty list. Hits stay in walk order, unsorted.
 */
#include "fileviewer/name_search.h"

#include "common/text.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/skip_dirs.h"
#include "fileviewer/walk.h"

namespace velmaro::fileviewer {

Expected<std::vector<FvDirEntry>> search_files_by_name(const std::string& root,
                                                       const std::string& query,
                                                       uint32_t max_results) {
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return failure(precondition_error(kSearchRootMissing, root));
  std::string needle = unicode_lower(trim(query));
  std::vector<FvDirEntry> out;
  if (needle.empty()) return out;
  size_t limit = max_results == 0 ? 500 : max_results;
  walk_tree(root, [&](const WalkEntry& e) {
    // Once the list is full, an entry is turned down before its name is converted.
    if (out.size() >= limit) return false;
    bool dir = S_ISDIR(e.st.st_mode);
    if (!dir && !S_ISREG(e.st.st_mode)) return true;
    std::string name = lossy_utf8(e.name);
    // Both sides are lower-cased the same way, so "READ" finds "readme.md".
    if (unicode_lower(name).find(needle) == std::string::npos) return true;
    FvDirEntry r;
    r.name = std::move(name);
    r.path = lossy_utf8(e.path);
    r.is_dir = dir;
    r.size = dir ? 0 : static_cast<uint64_t>(e.st.st_size);
    r.modified = modified_ms(e.st);
    r.ignored = is_skipped_dir_name(r.name);
    out.push_back(std::move(r));
    return true;
  });
  return out;
}

}  // namespace velmaro::fileviewer

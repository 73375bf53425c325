#include "fileviewer/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/text.h"
#include "fileviewer/path_text.h"
#include "fileviewer/skip_dirs.h"
#include "platform/fd.h"

namespace velmaro::fileviewer {
namespace {

// Walks the folder open at `fd` (found at `path`); false once the visitor asked to stop.
bool walk_dir(int fd, const std::string& path, int depth,
              const std::function<bool(const WalkEntry&)>& visit) {
  int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* d = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (!d) {
    if (dup >= 0) ::close(dup);
    return true;
  }
  bool go_on = true;
  while (go_on) {
    dirent* e = ::readdir(d);
    if (!e) break;
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool dir = S_ISDIR(st.st_mode);
    if (dir && is_skipped_dir_name(lossy_utf8(name))) continue;
    std::string child = join_path(path, name);
    go_on = visit(WalkEntry{child, name, st, depth + 1});
    if (!go_on || !dir) continue;
    int sub = ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    platform::UniqueFd owned(sub);
    go_on = walk_dir(sub, child, depth + 1, visit);
  }
  ::closedir(d);
  return go_on;
}

}  // namespace

void walk_tree(const std::string& root, const std::function<bool(const WalkEntry&)>& visit) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  platform::UniqueFd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  std::string_view name = root;
  if (auto last = file_name(root))
    name = std::string_view(root).substr(root.rfind(*last), last->size());
  if (!visit(WalkEntry{root, name, st, 0})) return;
  walk_dir(fd, root, 0, visit);
}

}  // namespace velmaro::fileviewer

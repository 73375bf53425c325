#include "fileviewer/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/path_text.h"
#include "platform/fd.h"
#include "platform/paths.h"

namespace velmaro::fileviewer {
namespace {

using platform::UniqueFd;

bool lexists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// One folder of the tree being emptied: its name in the folder above, its identity, and its
// entries as listed when the walk entered it.
struct Entry {
  std::string name;
  bool dir;
};
struct Level {
  std::string name;
  dev_t dev;
  ino_t ino;
  std::vector<Entry> entries;
  size_t next = 0;
};

// The entries of the folder open at `fd`; 0 or errno.
int list_entries(int fd, std::vector<Entry>& out) {
  int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return errno;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    int err = errno;
    ::close(dup);
    return err;
  }
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    bool dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      dir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({std::string(n), dir});
  }
  ::closedir(d);
  return 0;
}

// Empties the folder open at `top` and everything below it; 0 or the first errno. Every step is
// relative to an open folder and never follows a link, so a folder swapped for a link meanwhile
// is only unlinked, not entered. One folder is open at a time: the walk climbs back through ".."
// and checks that it arrived in the folder it came from, so the depth of the tree is limited by
// nothing but the file system, not by the descriptors or the stack the program has.
int clear_dir(UniqueFd top) {
  struct stat st;
  if (::fstat(top.get(), &st) != 0) return errno;
  std::vector<Level> levels(1);
  levels[0].dev = st.st_dev;
  levels[0].ino = st.st_ino;
  if (int err = list_entries(top.get(), levels[0].entries)) return err;
  UniqueFd cur = std::move(top);
  for (;;) {
    Level& here = levels.back();
    if (here.next < here.entries.size()) {
      const Entry item = here.entries[here.next++];
      const char* name = item.name.c_str();
      if (!item.dir) {
        if (::unlinkat(cur.get(), name, 0) == 0 || errno == ENOENT) continue;
        if (errno != EISDIR) return errno;  // else it became a folder meanwhile
      }
      UniqueFd sub(::openat(cur.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.valid()) {
        if (errno == ENOENT) continue;
        if (errno != ENOTDIR && errno != ELOOP) return errno;
        // No longer a folder (a link or a file took its place): remove that entry itself.
        if (::unlinkat(cur.get(), name, 0) != 0 && errno != ENOENT) return errno;
        continue;
      }
      Level below{item.name, 0, 0, {}, 0};
      if (::fstat(sub.get(), &st) != 0) return errno;
      below.dev = st.st_dev;
      below.ino = st.st_ino;
      if (int err = list_entries(sub.get(), below.entries)) return err;
      levels.push_back(std::move(below));
      cur = std::move(sub);
      continue;
    }
    if (levels.size() == 1) return 0;
    // This folder is empty: back up to the one above and remove it there.
    UniqueFd up(::openat(cur.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!up.valid()) return errno;
    const Level& above = levels[levels.size() - 2];
    if (::fstat(up.get(), &st) != 0) return errno;
    // Moved out from under the walk: what lies above it now is not part of the tree.
    if (st.st_dev != above.dev || st.st_ino != above.ino) return ENOENT;
    std::string name = std::move(here.name);
    levels.pop_back();
    cur = std::move(up);
    if (::unlinkat(cur.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
  }
}

}  // namespace

bool path_exists(const std::string& path) {
  struct stat st;
  // A path the system cannot take is malformed, and so does not exist.
  return !path.empty() && !holds_nul(path) && ::stat(path.c_str(), &st) == 0;
}

// Every operation below works on the entry the path names (entry_path): "ws/link/" is the link,
// never the folder it points to. Messages show the path as sent.

Expected<void> create_file(const std::string& path) {
  const std::string entry = entry_path(path);
  if (path_exists(entry)) return failure(precondition_error("已存在同名文件", path));
  std::string parent = parent_path(entry);
  if (!parent.empty() && !path_exists(parent)) {
    if (int err = platform::create_dirs(parent, 0777))
      return failure(format_fs_error("创建父目录", display_path(parent), err));
  }
  // O_EXCL: a file (or a dangling link) that appeared since the check is never truncated.
  int fd = ::open(entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failure(format_fs_error("创建文件", path, errno));
  ::close(fd);
  return {};
}

Expected<void> create_dir(const std::string& path) {
  const std::string entry = entry_path(path);
  if (path_exists(entry)) return failure(precondition_error("已存在同名目录", path));
  if (int err = platform::create_dirs(entry, 0777))
    return failure(format_fs_error("创建目录", path, err));
  return {};
}

Expected<void> rename_path(const std::string& old_path, const std::string& new_path,
                           const RenameHooks* hooks) {
  const std::string from = entry_path(old_path), to = entry_path(new_path);
  // Neither test follows links: a dangling link can be renamed, and is never replaced.
  if (!lexists(from)) return failure(precondition_error("源路径不存在", old_path));
  if (lexists(to)) return failure(precondition_error("目标路径已存在", new_path));
  if (hooks && hooks->after_check) hooks->after_check();
  int r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS))
    r = ::rename(from.c_str(), to.c_str());  // a file system without the flag
  if (r != 0) return failure("重命名失败 " + old_path + " -> " + new_path + ": " + io_cause(errno));
  return {};
}

Expected<void> delete_path(const std::string& path) {
  // The entry the path names: with a trailing "/" the system would resolve a link to the
  // folder it points to, which would then be emptied.
  const std::string entry = entry_path(path);
  struct stat st;
  if (::lstat(entry.c_str(), &st) != 0) return failure(precondition_error("路径不存在", path));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(entry.c_str()) != 0) return failure(format_fs_error("删除文件", path, errno));
    return {};
  }
  // A root, "." or ".." cannot be removed once emptied: refused before anything goes.
  if (!file_name(entry)) return failure(format_fs_error("删除目录", path, EINVAL));
  UniqueFd fd(::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return failure(format_fs_error("删除目录", path, errno));
  if (int err = clear_dir(std::move(fd))) return failure(format_fs_error("删除目录", path, err));
  if (::rmdir(entry.c_str()) != 0) return failure(format_fs_error("删除目录", path, errno));
  return {};
}

}  // namespace velmaro::fileviewer

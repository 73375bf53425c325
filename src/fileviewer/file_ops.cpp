#include "fileviewer/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "fileviewer/fs_error.h"
#include "fileviewer/path_text.h"
#include "platform/fd.h"
#include "platform/paths.h"

namespace velmaro::fileviewer {
namespace {

bool lexists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Empties the folder open at `fd` and everything below it; 0 or the first errno. Every step is
// relative to an open folder and never follows a link, so a folder swapped for a link meanwhile
// is only unlinked, not entered.
int clear_dir(int fd) {
  int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return errno;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    int err = errno;
    ::close(dup);
    return err;
  }
  struct Item {
    std::string name;
    bool dir;
  };
  std::vector<Item> items;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    bool dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      dir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    items.push_back({std::string(n), dir});
  }
  ::closedir(d);
  for (const Item& it : items) {
    if (!it.dir) {
      if (::unlinkat(fd, it.name.c_str(), 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR) return errno;  // else it became a folder meanwhile
    }
    int sub = ::openat(fd, it.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      if (errno == ENOENT) continue;
      if (errno != ENOTDIR && errno != ELOOP) return errno;
      // No longer a folder (a link or a file took its place): remove that entry itself.
      if (::unlinkat(fd, it.name.c_str(), 0) != 0 && errno != ENOENT) return errno;
      continue;
    }
    platform::UniqueFd owned(sub);
    if (int err = clear_dir(sub)) return err;
    if (::unlinkat(fd, it.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
  }
  return 0;
}

}  // namespace

bool path_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

Expected<Done> create_file(const std::string& path) {
  if (path_exists(path)) return failure(precondition_error("已存在同名文件", path));
  std::string parent = parent_path(path);
  if (!parent.empty() && !path_exists(parent)) {
    if (int err = platform::create_dirs(parent, 0777))
      return failure(format_fs_error("创建父目录", display_path(parent), err));
  }
  // O_EXCL: a file (or a dangling link) that appeared since the check is never truncated.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failure(format_fs_error("创建文件", path, errno));
  ::close(fd);
  return Done{};
}

Expected<Done> create_dir(const std::string& path) {
  if (path_exists(path)) return failure(precondition_error("已存在同名目录", path));
  if (int err = platform::create_dirs(path, 0777))
    return failure(format_fs_error("创建目录", path, err));
  return Done{};
}

Expected<Done> rename_path(const std::string& old_path, const std::string& new_path,
                           const RenameHooks* hooks) {
  // Neither test follows links: a dangling link can be renamed, and is never replaced.
  if (!lexists(old_path)) return failure(precondition_error("源路径不存在", old_path));
  if (lexists(new_path)) return failure(precondition_error("目标路径已存在", new_path));
  if (hooks && hooks->after_check) hooks->after_check();
  int r = ::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS))
    r = ::rename(old_path.c_str(), new_path.c_str());  // a file system without the flag
  if (r != 0) return failure("重命名失败 " + old_path + " -> " + new_path + ": " + io_cause(errno));
  return Done{};
}

Expected<Done> delete_path(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return failure(precondition_error("路径不存在", path));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return failure(format_fs_error("删除文件", path, errno));
    return Done{};
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failure(format_fs_error("删除目录", path, errno));
  platform::UniqueFd owned(fd);
  if (int err = clear_dir(fd)) return failure(format_fs_error("删除目录", path, err));
  if (::rmdir(path.c_str()) != 0) return failure(format_fs_error("删除目录", path, errno));
  return Done{};
}

}  // namespace velmaro::fileviewer

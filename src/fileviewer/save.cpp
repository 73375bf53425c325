#include "fileviewer/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "fileviewer/encoding.h"
#include "fileviewer/fs_error.h"
#include "platform/fd.h"

namespace velmaro::fileviewer {
namespace {

using platform::UniqueFd;

constexpr int kMaxLinkHops = 40;       // as the kernel allows
constexpr int kMaxSiblingTries = 100;  // "a.txt.tmp", "a.txt.1.tmp" … "a.txt.99.tmp"

// The folder that holds the last component: "a/new/" is "new" in "a", so trailing separators
// do not count, and neither do those between the folder and the component.
std::string parent_of(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};  // "" or only separators: no parent
  size_t slash = path.find_last_of('/', end);
  if (slash == std::string::npos) return {};
  size_t keep = path.find_last_not_of('/', slash);
  return keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

// The file a save must replace: symbolic links are followed (also to a file that does not exist
// yet), so the link itself survives the rename. nullopt when the chain does not end.
std::optional<std::string> resolve_links(const std::string& path) {
  std::string p = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return p;  // changed under us
    target.resize(static_cast<size_t>(n));
    std::string dir = parent_of(p);
    p = (target.front() == '/' || dir.empty()) ? target : dir + "/" + target;
  }
  return std::nullopt;
}

std::string sibling(const std::string& target, int attempt, const char* ext) {
  if (attempt == 0) return target + "." + ext;
  return target + "." + std::to_string(attempt) + "." + ext;
}

int rename_plain(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Moves the target aside without ever replacing an existing file of that name.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: check, then rename.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename_plain(from, to);
}

// Marks the siblings a save makes, so that the leftovers of a save that was killed half-way can
// be told from the user's own "name.tmp" and removed by the next save. A mark belongs to an
// inode, which may have other names (the backup is a second link of the target, and the user may
// have more), so its value names the one entry it was made for: device, inode and file name. A
// copy of a marked file, another name of the same inode or a mark of an earlier version never
// matches.
constexpr const char* kSiblingMark = "user.velmaro.save";

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string mark_for(const struct stat& st, const std::string& name) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + base_name(name);
}

bool marked_as(const std::string& name, const struct stat& st) {
  std::string want = mark_for(st, name);
  char value[512];
  ssize_t n = ::lgetxattr(name.c_str(), kSiblingMark, value, sizeof value);
  return n >= 0 && std::string_view(value, static_cast<size_t>(n)) == want;
}

// Marks the inode at `inode_path` as the entry `name` will be (best effort: not every file system
// keeps extended attributes, and a read-only file refuses them).
void mark(const std::string& inode_path, const std::string& name) {
  struct stat st {};
  if (::lstat(inode_path.c_str(), &st) != 0) return;
  std::string value = mark_for(st, name);
  (void)::lsetxattr(inode_path.c_str(), kSiblingMark, value.data(), value.size(), 0);
}

void unmark(const std::string& path) {
  (void)::lremovexattr(path.c_str(), kSiblingMark);
}

// Removes a sibling of ours, name first and then the mark of its inode, which may live on under
// other names. In this order a save killed in between leaves a marked sibling (the next save
// removes it) or a marked inode without that name (no name matches its mark), never an unmarked
// sibling that the next save would have to take for the user's.
void remove_sibling(const std::string& name) {
  UniqueFd inode(::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!inode.valid()) {
    unmark(name);
    ::unlink(name.c_str());
    return;
  }
  if (::unlink(name.c_str()) != 0) {
    unmark(name);
    return;
  }
  std::string self = "/proc/self/fd/" + std::to_string(inode.get());
  (void)::removexattr(self.c_str(), kSiblingMark);
}

// Moves the target aside for the replace. A second link keeps the target's name in place all
// along, so a process killed between the two renames never leaves the file missing; a file
// system without links gets the plain rename. Answers 0 or an errno value, and whether the
// target was linked (it is still in place) or moved.
int make_backup(const std::string& target, const std::string& bak, bool* linked) {
  *linked = ::link(target.c_str(), bak.c_str()) == 0;
  if (*linked) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  return rename_no_replace(target, bak);
}

// Siblings of ours that an interrupted save left behind: those whose mark names them. Any other
// file with a sibling's name is the user's, a second link of the target included (the save puts
// a new inode under the target's name, so such a link would be the only copy of the old bytes).
// The one second link removed is a backup a save killed before its replace made and marked; the
// target itself is never a temporary file. The numbered names are only taken in order, so each
// series ends at its first free name.
void remove_leftovers(const std::string& target, const struct stat* target_st) {
  for (const char* ext : {"tmp", "bak"}) {
    for (int attempt = 0; attempt < kMaxSiblingTries; ++attempt) {
      std::string name = sibling(target, attempt, ext);
      struct stat st {};
      if (::lstat(name.c_str(), &st) != 0) break;
      if (!S_ISREG(st.st_mode) || !marked_as(name, st)) continue;
      bool second_link =
          target_st && st.st_dev == target_st->st_dev && st.st_ino == target_st->st_ino;
      if (second_link && std::string_view(ext) == "tmp") continue;
      remove_sibling(name);
    }
  }
  // A save killed after marking the target leaves the mark on it (and on its other names).
  if (target_st) unmark(target);
}

void sync_dir(const std::string& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// The file a save replaces, looked at before anything is written.
struct Target {
  std::string path;  // links resolved
  std::string parent;
  bool exists = false;
  struct stat old {};
};

// Resolves links, refuses what is not a regular file and creates missing parent folders.
Expected<Target> prepare_target(const std::string& path) {
  // An empty path names no file; without this check the temporary ".tmp" would land in the
  // working folder before the rename failed.
  if (path.empty()) return failure(format_fs_error("替换目标文件（已回滚原文件）", path, ENOENT));
  auto resolved = resolve_links(path);
  if (!resolved) return failure(format_fs_error("读取文件信息", path, ELOOP));
  Target t;
  t.path = std::move(*resolved);
  t.exists = ::stat(t.path.c_str(), &t.old) == 0;
  if (t.exists && S_ISDIR(t.old.st_mode))
    return failure(precondition_error(kSaveIsDirectory, path));
  if (t.exists && !S_ISREG(t.old.st_mode))
    return failure(precondition_error(kSaveNotRegularFile, path));

  t.parent = parent_of(t.path);
  struct stat parent_st {};
  if (!t.parent.empty() && ::stat(t.parent.c_str(), &parent_st) != 0) {
    std::error_code ec;
    std::filesystem::create_directories(t.parent, ec);
    if (ec) return failure(format_fs_error("创建父目录", display_path(t.parent), ec.value()));
  }
  return t;
}

// Marks the open temporary file as the entry `name` (best effort, as `mark`).
void mark_fd(int fd, const std::string& name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  std::string value = mark_for(st, name);
  (void)::fsetxattr(fd, kSiblingMark, value.data(), value.size(), 0);
}

// Puts `bytes` under the target's name; `path` is the path as sent, for the messages.
Expected<void> store(const Target& t, const std::string& path, std::string_view bytes,
                     const SaveHooks* hooks) {
  const std::string& target = t.path;
  const std::string& parent = t.parent;
  const bool exists = t.exists;
  remove_leftovers(target, exists ? &t.old : nullptr);

  // The temporary sibling: a name nobody uses, created exclusively (never through a link). Where
  // the file system can, the bytes first go to an unnamed file that gets the name only once it
  // is marked, written and flushed, so a save killed before that leaves nothing behind.
  const mode_t mode = exists ? (t.old.st_mode & 07777) : 0666;
  std::string tmp = sibling(target, 0, "tmp");
  UniqueFd fd;
  bool named = false;
  if (::access("/proc/self/fd", X_OK) == 0)
    fd.reset(::open(parent.empty() ? "." : parent.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, mode));
  if (!fd.valid()) {
    named = true;
    for (int attempt = 0; attempt < kMaxSiblingTries && !fd.valid(); ++attempt) {
      tmp = sibling(target, attempt, "tmp");
      fd.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
      if (!fd.valid() && errno != EEXIST) break;
    }
    if (!fd.valid()) return failure(format_fs_error("创建临时文件", display_path(tmp), errno));
    mark_fd(fd.get(), tmp);
  }
  if (exists) {
    // Best effort: the umask may have narrowed the mode, and only some users may give a file away.
    if (t.old.st_uid != ::geteuid() || t.old.st_gid != ::getegid())
      (void)::fchown(fd.get(), t.old.st_uid, t.old.st_gid);
    (void)::fchmod(fd.get(), mode);
  }

  // Our own temporary file is removed on failure: it holds nothing the user had.
  auto drop_tmp = [&] {
    if (named) ::unlink(tmp.c_str());
  };
  if (!platform::write_all(fd.get(), bytes)) {
    int err = errno;
    fd.reset();
    drop_tmp();
    return failure(format_fs_error("写入临时文件", display_path(tmp), err));
  }
  if (::fsync(fd.get()) != 0) {
    int err = errno;
    fd.reset();
    drop_tmp();
    return failure(format_fs_error("同步临时文件", display_path(tmp), err));
  }
  if (!named) {
    std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    int err = EEXIST;
    for (int attempt = 0; attempt < kMaxSiblingTries && err == EEXIST; ++attempt) {
      tmp = sibling(target, attempt, "tmp");
      mark_fd(fd.get(), tmp);  // so the name never exists unmarked
      err = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
    }
    if (err) return failure(format_fs_error("创建临时文件", display_path(tmp), err));
    named = true;
  }
  if (::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return failure(format_fs_error("同步临时文件", display_path(tmp), err));
  }

  auto replace = [&](const std::string& from, const std::string& to) {
    return hooks && hooks->replace ? hooks->replace(from, to) : rename_plain(from, to);
  };
  if (exists) {
    // The old inode is marked as the backup before it gets that name, so a backup left by a kill
    // after the link is known as ours. The mark is on the inode, so it shows under the target's
    // name too until it is removed again.
    std::string bak;
    int err = EEXIST;
    bool linked = false;
    for (int attempt = 0; attempt < kMaxSiblingTries && err == EEXIST; ++attempt) {
      bak = sibling(target, attempt, "bak");
      // A name in use is never marked: it may be the user's second link of this very inode.
      struct stat taken {};
      if (::lstat(bak.c_str(), &taken) == 0) continue;
      mark(target, bak);
      err = hooks && hooks->backup ? hooks->backup(target, bak) : make_backup(target, bak, &linked);
    }
    if (err) {
      drop_tmp();
      unmark(target);
      return failure(format_fs_error("备份原文件", path, err));
    }
    if (int e = replace(tmp, target)) {
      if (linked) {
        remove_sibling(bak);  // the target never left
      } else {
        rename_plain(bak, target);
        unmark(target);
      }
      drop_tmp();
      sync_dir(parent);
      return failure(format_fs_error("替换目标文件（已回滚原文件）", path, e));
    }
    // The old inode may live on under the user's other names: it leaves without the mark.
    remove_sibling(bak);
  } else if (int e = replace(tmp, target)) {
    drop_tmp();
    return failure(format_fs_error("替换目标文件（已回滚原文件）", path, e));
  }
  unmark(target);
  sync_dir(parent);
  return {};
}

}  // namespace

Expected<void> write_file(const std::string& path, std::string_view content,
                          std::string_view encoding, const SaveHooks* hooks) {
  auto target = prepare_target(path);
  if (!target) return failure(target.error());
  // Plain UTF-8 is written straight from the text: a large save keeps one copy in memory.
  std::string encoded;
  std::string_view bytes = content;
  if (encoding == kLabelUtf8Bom || encoding == kLabelGbk) {
    auto e = encode_text(content, encoding);
    if (!e) return failure(e.error());
    encoded = std::move(*e);
    bytes = encoded;
  }
  return store(*target, path, bytes, hooks);
}

Expected<void> write_bytes(const std::string& path, std::string_view bytes,
                           const SaveHooks* hooks) {
  auto target = prepare_target(path);
  if (!target) return failure(target.error());
  return store(*target, path, bytes, hooks);
}

Expected<void> overwrite_file(const std::string& path, std::string_view bytes) {
  // O_NONBLOCK: opening a FIFO nobody reads fails at once instead of waiting for a reader.
  UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (!fd.valid()) return failure(io_cause(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure(io_cause(errno));
  if (!S_ISREG(st.st_mode)) return failure("不是普通文件");
  if (!platform::write_all(fd.get(), bytes)) return failure(io_cause(errno));
  if (::close(fd.release()) != 0) return failure(io_cause(errno));
  return {};
}

}  // namespace velmaro::fileviewer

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
// be told from the user's own "name.tmp" and removed by the next save.
constexpr const char* kSiblingMark = "user.velmaro.save";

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

// Siblings of ours that an interrupted save left behind: marked ones, and a backup that is still
// a second link of the target (removing it loses nothing). The numbered names are only taken in
// order, so each series ends at its first free name.
void remove_leftovers(const std::string& target, const struct stat* target_st) {
  for (const char* ext : {"tmp", "bak"}) {
    for (int attempt = 0; attempt < kMaxSiblingTries; ++attempt) {
      std::string name = sibling(target, attempt, ext);
      struct stat st {};
      if (::lstat(name.c_str(), &st) != 0) break;
      if (!S_ISREG(st.st_mode)) continue;
      bool second_link =
          target_st && st.st_dev == target_st->st_dev && st.st_ino == target_st->st_ino;
      if (second_link || ::lgetxattr(name.c_str(), kSiblingMark, nullptr, 0) >= 0)
        ::unlink(name.c_str());
    }
  }
}

void sync_dir(const std::string& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

Expected<Saved> write_file(const std::string& path, std::string_view content,
                           std::string_view encoding, const SaveHooks* hooks) {
  // An empty path names no file; without this check the temporary ".tmp" would land in the
  // working folder before the rename failed.
  if (path.empty()) return failure(format_fs_error("替换目标文件（已回滚原文件）", path, ENOENT));
  auto resolved = resolve_links(path);
  if (!resolved) return failure(format_fs_error("读取文件信息", path, ELOOP));
  const std::string& target = *resolved;

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return failure(precondition_error(kSaveIsDirectory, path));
  if (exists && !S_ISREG(old.st_mode))
    return failure(precondition_error(kSaveNotRegularFile, path));

  const std::string parent = parent_of(target);
  struct stat parent_st {};
  if (!parent.empty() && ::stat(parent.c_str(), &parent_st) != 0) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return failure(format_fs_error("创建父目录", display_path(parent), ec.value()));
  }

  // Plain UTF-8 is written straight from the text: a large save keeps one copy in memory.
  std::string encoded;
  std::string_view bytes = content;
  if (encoding == kLabelUtf8Bom || encoding == kLabelGbk) {
    auto e = encode_text(content, encoding);
    if (!e) return failure(e.error());
    encoded = std::move(*e);
    bytes = encoded;
  }

  remove_leftovers(target, exists ? &old : nullptr);

  // The temporary sibling: a name nobody uses, created exclusively (never through a link). Where
  // the file system can, the bytes first go to an unnamed file that gets the name only once it
  // is marked, written and flushed, so a save killed before that leaves nothing behind.
  const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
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
  }
  (void)::fsetxattr(fd.get(), kSiblingMark, "", 0, 0);  // best effort: not every file system
  if (exists) {
    // Best effort: the umask may have narrowed the mode, and only some users may give a file away.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
      (void)::fchown(fd.get(), old.st_uid, old.st_gid);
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
    // The old bytes are marked too, so a backup left by a kill after the replace is known as ours.
    (void)::setxattr(target.c_str(), kSiblingMark, "", 0, 0);
    auto unmark_target = [&] { (void)::removexattr(target.c_str(), kSiblingMark); };
    std::string bak;
    int err = EEXIST;
    bool linked = false;
    for (int attempt = 0; attempt < kMaxSiblingTries && err == EEXIST; ++attempt) {
      bak = sibling(target, attempt, "bak");
      err = hooks && hooks->backup ? hooks->backup(target, bak) : make_backup(target, bak, &linked);
    }
    if (err) {
      drop_tmp();
      unmark_target();
      return failure(format_fs_error("备份原文件", path, err));
    }
    if (int e = replace(tmp, target)) {
      if (linked)
        ::unlink(bak.c_str());  // the target never left
      else
        rename_plain(bak, target);
      drop_tmp();
      unmark_target();
      sync_dir(parent);
      return failure(format_fs_error("替换目标文件（已回滚原文件）", path, e));
    }
    ::unlink(bak.c_str());
    unmark_target();
  } else if (int e = replace(tmp, target)) {
    drop_tmp();
    return failure(format_fs_error("替换目标文件（已回滚原文件）", path, e));
  } else {
    (void)::removexattr(target.c_str(), kSiblingMark);
  }
  sync_dir(parent);
  return Saved{};
}

std::optional<std::string> overwrite_file(const std::string& path, std::string_view bytes) {
  // O_NONBLOCK: opening a FIFO nobody reads fails at once instead of waiting for a reader.
  UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (!fd.valid()) return io_cause(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return io_cause(errno);
  if (!S_ISREG(st.st_mode)) return std::string("不是普通文件");
  if (!platform::write_all(fd.get(), bytes)) return io_cause(errno);
  if (::close(fd.release()) != 0) return io_cause(errno);
  return std::nullopt;
}

}  // namespace velmaro::fileviewer

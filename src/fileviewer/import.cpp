#include "fileviewer/import.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>

#include "common/text.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/path_text.h"
#include "platform/fd.h"

namespace velmaro::fileviewer {
namespace {

using platform::UniqueFd;

constexpr std::string_view kNotRegular =
    "the source path is neither a regular file nor a symlink to a regular file";

std::string canonical(const std::string& p) {
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return p;
  std::string out(r);
  std::free(r);
  return out;
}

std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  while (!p.empty()) {
    size_t slash = p.find('/');
    std::string_view c = p.substr(0, slash);
    if (!c.empty() && c != ".") out.push_back(c);
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return out;
}

// Whether `inner` equals `outer` or lies below it, compared component by component (bytes, so
// case-sensitive as the file system is).
bool within(const std::string& inner, const std::string& outer) {
  auto a = components(inner), b = components(outer);
  if (a.size() < b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// "stem (n).ext" or "stem (n)"; the stem of ".gitignore" is the whole name. A name that would
// pass the file system's limit of `max_bytes` loses the end of its stem, whole characters only,
// and keeps its extension (an extension too long to leave room for any stem counts as stem).
std::string numbered(const std::string& name, uint64_t n, size_t max_bytes) {
  size_t dot = name.rfind('.');
  std::string num = " (" + std::to_string(n) + ")";
  bool has_ext = dot != std::string::npos && dot != 0;
  if (has_ext && name.size() - dot + num.size() >= max_bytes) has_ext = false;
  std::string stem = has_ext ? name.substr(0, dot) : name;
  std::string ext = has_ext ? name.substr(dot) : std::string();
  if (stem.size() + num.size() + ext.size() > max_bytes) {
    size_t keep = max_bytes > num.size() + ext.size() ? max_bytes - num.size() - ext.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.resize(keep);
  }
  return stem + num + ext;
}

// The longest file name, in bytes, that the folder open at `dir_fd` takes.
size_t name_limit(int dir_fd) {
  long limit = ::fpathconf(dir_fd, _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Copies the bytes of `in` to `out`, in the kernel where it can.
int copy_bytes(int in, int out) {
  bool in_kernel = true;
  std::vector<char> buf;
  for (;;) {
    if (in_kernel) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
          errno != EPERM)
        return errno;
      in_kernel = false;
      buf.resize(1 << 20);
    }
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (!platform::write_all(out, std::string_view(buf.data(), static_cast<size_t>(n))))
      return errno;
  }
}

// Copies the regular file open at `in` (with its metadata `st`) to a new file `name` in the
// folder `dir_fd`. EEXIST means the name was taken and nothing was touched.
int copy_file_to(int in, const struct stat& st, int dir_fd, const char* name) {
  int out = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) return errno;
  UniqueFd owned(out);
  if (int err = copy_bytes(in, out)) return err;
  ::fchmod(out, st.st_mode & 07777);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out, times);
  return 0;
}

// Opens a regular file for copying without ever blocking on a FIFO or a device.
int open_regular(int dir_fd, const char* name, bool follow, UniqueFd* fd, struct stat* st) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  int f = ::openat(dir_fd, name, flags);
  if (f < 0) return errno;
  fd->reset(f);
  if (::fstat(f, st) != 0) return errno;
  if (!S_ISREG(st->st_mode)) return -1;  // not a regular file
  ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

// Recursive copy of the folder open at `src` (shown as `src_path`) into the new, empty folder
// open at `dst` (shown as `dst_path`); done, or the first failure's message.
Expected<void> copy_tree(int src, const std::string& src_path, int dst,
                         const std::string& dst_path) {
  int dup = ::fcntl(src, F_DUPFD_CLOEXEC, 0);
  DIR* d = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (!d) {
    int err = errno;
    if (dup >= 0) ::close(dup);
    return failure(format_fs_error("读取目录", display_path(src_path), err));
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::string entry = join_path(src_path, name);
    std::string target = join_path(dst_path, name);
    if (S_ISDIR(st.st_mode)) {
      if (::mkdirat(dst, name.c_str(), 0777) != 0)
        return failure(format_fs_error("创建目录", display_path(target), errno));
      int s = ::openat(src, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (s < 0) return failure(format_fs_error("读取目录", display_path(entry), errno));
      UniqueFd sub_src(s);
      int t = ::openat(dst, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (t < 0) return failure(format_fs_error("创建目录", display_path(target), errno));
      UniqueFd sub_dst(t);
      VELMARO_TRY(copy_tree(s, entry, t, target));
    } else if (S_ISREG(st.st_mode)) {
      UniqueFd in;
      struct stat fst;
      int err = open_regular(src, name.c_str(), false, &in, &fst);
      if (err == -1 || err == ELOOP) continue;  // replaced by something else meanwhile
      if (err == 0) err = copy_file_to(in.get(), fst, dst, name.c_str());
      if (err) return failure(format_fs_error("复制文件", display_path(entry), err));
    }
    // Links, FIFOs, sockets and devices are skipped.
  }
  return {};
}

// One item; the name it got in the destination, or the failure message.
Expected<std::string> import_one(const std::string& dest_dir, int dest_fd,
                                 const std::string& dest_canonical, const std::string& p) {
  // What the path names, without trailing "/" or "." components; messages show it as sent.
  const std::string src = entry_path(p);
  struct stat st;
  if (holds_nul(src) || ::stat(src.c_str(), &st) != 0) return failure("源路径不存在");
  std::string p_canonical = canonical(src);
  if (within(p_canonical, dest_canonical) && within(dest_canonical, p_canonical))
    return failure("不能把目录导入到它自己");
  if (S_ISDIR(st.st_mode) && within(dest_canonical, p_canonical))
    return failure("不能把目录导入到它自己的子目录");
  auto raw_name = file_name(p);
  if (!raw_name) return failure("取不到文件名");
  std::string name = lossy_utf8(*raw_name);

  UniqueFd in;
  bool dir = S_ISDIR(st.st_mode);
  if (dir) {
    int f = ::open(src.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f < 0) return failure(format_fs_error("读取目录", display_path(p), errno));
    in.reset(f);
  } else {
    int err = open_regular(AT_FDCWD, src.c_str(), true, &in, &st);
    if (err == -1) return failure(format_fs_error("复制文件", p, kNotRegular));
    if (err) return failure(format_fs_error("复制文件", p, err));
  }

  // Claim the first free name; a clash (also one made meanwhile) moves on to the next.
  uint64_t epoch = 0;  // after 999 taken names: the time in ms, then onwards from it
  const size_t max_bytes = name_limit(dest_fd);
  for (uint64_t n = 0;; ++n) {
    if (n == 1000) epoch = now_ms();
    std::string candidate = n == 0     ? name
                            : n <= 999 ? numbered(name, n, max_bytes)
                                       : numbered(name, epoch + (n - 1000), max_bytes);
    if (n < 1000) {
      struct stat taken;
      if (::fstatat(dest_fd, candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
    }
    std::string target = join_path(dest_dir, candidate);
    if (dir) {
      if (::mkdirat(dest_fd, candidate.c_str(), 0777) != 0) {
        if (errno == EEXIST) continue;
        return failure(format_fs_error("创建目录", display_path(target), errno));
      }
      int t = ::openat(dest_fd, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (t < 0) return failure(format_fs_error("创建目录", display_path(target), errno));
      UniqueFd out(t);
      VELMARO_TRY(copy_tree(in.get(), p, t, target));
    } else {
      int err = copy_file_to(in.get(), st, dest_fd, candidate.c_str());
      if (err == EEXIST) continue;
      if (err) return failure(format_fs_error("复制文件", p, err));
    }
    return candidate;
  }
}

}  // namespace

Expected<FvImportResult> import_paths(const std::string& dest_dir,
                                      const std::vector<std::string>& paths) {
  struct stat st;
  if (::stat(dest_dir.c_str(), &st) != 0)
    return failure(precondition_error("目标目录不存在", dest_dir));
  if (!S_ISDIR(st.st_mode)) return failure(precondition_error("目标不是一个目录", dest_dir));
  std::string dest_canonical = canonical(dest_dir);
  int fd = ::open(dest_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure(precondition_error("目标目录不存在", dest_dir));
  UniqueFd dest(fd);

  FvImportResult r;
  for (const std::string& p : paths) {
    auto new_name = import_one(dest_dir, dest.get(), dest_canonical, p);
    if (!new_name) {
      r.failed.push_back({p, new_name.error()});
      continue;
    }
    ++r.copied;
    std::string own = lossy_utf8(file_name(p).value_or(""));
    if (*new_name != own) r.renamed.push_back({own, *new_name});
  }
  return r;
}

nlohmann::ordered_json to_json(const FvImportResult& r) {
  nlohmann::ordered_json j;
  j["copied"] = r.copied;
  j["renamed"] = nlohmann::ordered_json::array();
  for (const auto& x : r.renamed)
    j["renamed"].push_back({{"name", x.name}, {"new_name", x.new_name}});
  j["failed"] = nlohmann::ordered_json::array();
  for (const auto& x : r.failed) j["failed"].push_back({{"path", x.path}, {"error", x.error}});
  return j;
}

}  // namespace velmaro::fileviewer

/*
 * Lists one folder for display, converts entries to JSON and finds the user's home folder.
 * read_dir checks the path, reads the names, takes each entry's metadata relative to the open
 * folder and sorts at the end.
 */
#include "fileviewer/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/text.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/path_text.h"
#include "fileviewer/skip_dirs.h"
#include "platform/paths.h"

namespace velmaro::fileviewer {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

uint64_t modified_ms(const struct stat& st) {
  // Times before 1970 become 0, since the unsigned conversion would wrap them to huge values. 2 s
  // and 345,678,901 ns give 2345.
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

Expected<std::vector<FvDirEntry>> read_dir(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failure(precondition_error("目录不存在", path));
  if (!S_ISDIR(st.st_mode)) return failure(precondition_error("不是一个目录", path));
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // On success the DIR owns fd and closes it; if fdopendir fails, fd is still ours to close.
  std::unique_ptr<DIR, DirCloser> dir(fd >= 0 ? ::fdopendir(fd) : nullptr);
  if (!dir) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    if (fd >= 0) ::close(fd);
    return failure(format_fs_error("读取目录", path, err));
  }

  struct Keyed {
    // The lowercased name, computed once per entry rather than in each comparison.
    std::string key;
    FvDirEntry entry;
  };
  std::vector<Keyed> items;
  while (dirent* d = ::readdir(dir.get())) {
    std::string_view raw = d->d_name;
    if (raw == "." || raw == "..") continue;
    struct stat est;
    if (::fstatat(::dirfd(dir.get()), d->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0)
      continue;  // gone since the folder was read
    FvDirEntry e;
    e.name = lossy_utf8(raw);
    e.path = join_path(path, e.name);
    // Links are not followed, so a link to a folder counts as a non-folder and sorts among the
    // files.
    e.is_dir = S_ISDIR(est.st_mode);
    e.size = e.is_dir ? 0 : static_cast<uint64_t>(est.st_size);
    e.modified = modified_ms(est);
    e.ignored = is_skipped_dir_name(e.name);
    std::string key = unicode_lower(e.name);
    items.push_back({std::move(key), std::move(e)});
  }
  // Folders come first, then names without regard to case: "B.txt", "a.txt" and folder "src"
  // become "src", "a.txt", "B.txt". Equal keys keep the order in which they were read.
  std::stable_sort(items.begin(), items.end(), [](const Keyed& a, const Keyed& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.key < b.key;  // std::string compares bytes as unsigned char
  });
  std::vector<FvDirEntry> out;
  out.reserve(items.size());
  for (auto& k : items) out.push_back(std::move(k.entry));
  return out;
}

nlohmann::ordered_json to_json(const FvDirEntry& e) {
  nlohmann::ordered_json j;
  j["name"] = e.name;
  j["path"] = e.path;
  j["is_dir"] = e.is_dir;
  j["size"] = e.size;
  j["modified"] = e.modified;
  j["ignored"] = e.ignored;
  return j;
}

Expected<std::string> home_dir() {
  if (auto h = platform::home_dir()) return lossy_utf8(*h);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, hence the fallback size.
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  struct passwd pw;
  struct passwd* found = nullptr;
  // A user without an entry yields 0 with a null result, so both are tested. pw_dir points into
  // buf and must be copied before returning.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return lossy_utf8(found->pw_dir);
  return failure(std::string(kNoHomeDir));
}

}  // namespace velmaro::fileviewer

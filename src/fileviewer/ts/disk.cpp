#include "fileviewer/ts/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>

#include "fileviewer/ts/file_cache.h"
#include "fileviewer/ts/paths.h"

namespace velmaro::ts {

struct DiskMemo::Memo {
  struct Status {
    mode_t mode;
    FileStamp stamp;
  };
  std::unordered_map<std::string, std::optional<Status>> statuses;
  std::unordered_map<std::string, std::optional<std::string>> real_paths;
  std::unordered_map<std::string, std::vector<std::string>> node_modules;
};

namespace {

using Memo = DiskMemo::Memo;
using Status = Memo::Status;
thread_local Memo* memo = nullptr;

FileStamp stamp_of(const struct stat& st) {
  auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

std::optional<Status> ask_status_at(int dir_fd, const char* name) {
  struct stat st;
  if (::fstatat(dir_fd, name, &st, 0) != 0) return std::nullopt;
  return Status{st.st_mode, stamp_of(st)};
}

std::optional<Status> ask_status(const std::string& path) {
  return ask_status_at(AT_FDCWD, path.c_str());
}

std::optional<std::string> ask_real_path(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

template <class Map, class Ask>
typename Map::mapped_type remembered(Map Memo::*map, const std::string& path, Ask ask) {
  if (!memo) return ask(path);
  auto [it, fresh] = ((*memo).*map).try_emplace(path);
  if (fresh) it->second = ask(path);
  return it->second;
}

// Each bare import is looked for in the node_modules of every folder up to the root, and each
// relative one under a handful of names, so most questions are about names in folders that do
// not exist. Nothing lies below a path that is missing or no folder: the first miss in a folder
// asks about the folder itself, and then its other names need no question.
std::optional<Status> status_of(const std::string& path) {
  if (!memo) return ask_status(path);
  if (auto it = memo->statuses.find(path); it != memo->statuses.end()) return it->second;
  auto parent = parent_of(path);
  std::optional<std::optional<Status>> above;
  if (parent) {
    if (auto it = memo->statuses.find(*parent); it != memo->statuses.end()) above = it->second;
  }
  std::optional<Status> s;
  if (!above || (*above && S_ISDIR((*above)->mode))) {
    s = ask_status(path);
    if (!s && parent && !above) (void)status_of(*parent);
  }
  memo->statuses.emplace(path, s);
  return s;
}

bool stat_mode(const std::string& path, mode_t& mode) {
  auto s = status_of(path);
  if (!s) return false;
  mode = s->mode;
  return true;
}

}  // namespace

DiskMemo::DiskMemo() {
  if (memo) return;
  own_ = std::make_unique<Memo>();
  memo = own_.get();
}

DiskMemo::~DiskMemo() {
  if (own_) memo = nullptr;
}

bool is_file(const std::string& path) {
  mode_t m;
  return stat_mode(path, m) && S_ISREG(m);
}

bool is_dir(const std::string& path) {
  mode_t m;
  return stat_mode(path, m) && S_ISDIR(m);
}

bool exists(const std::string& path) {
  mode_t m;
  return stat_mode(path, m);
}

std::optional<FileStamp> regular_file_stamp(const std::string& path) {
  auto s = status_of(path);
  if (!s || !S_ISREG(s->mode)) return std::nullopt;
  return s->stamp;
}

std::optional<FileStamp> regular_file_stamp_at(int dir_fd, const char* name,
                                               const std::string& path) {
  auto s = remembered(&Memo::statuses, path,
                      [&](const std::string&) { return ask_status_at(dir_fd, name); });
  if (!s || !S_ISREG(s->mode)) return std::nullopt;
  return s->stamp;
}

std::optional<OpenFile> open_regular(const std::string& path) {
  // The name is tested first so that no device is ever opened; the descriptor is tested again
  // because the name may have been replaced in between.
  if (!is_file(path)) return std::nullopt;
  OpenFile f;
  f.fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!f.fd.valid()) return std::nullopt;
  struct stat st;
  if (::fstat(f.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  f.size = static_cast<uint64_t>(st.st_size);
  f.stamp = stamp_of(st);
  return f;
}

std::optional<std::string> read_open(OpenFile& file) {
  std::string out(file.size, '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(file.fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // shrank since it was opened
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

std::optional<std::string> read_capped(const std::string& path, uint64_t cap) {
  auto f = open_regular(path);
  if (!f || f->size > cap) return std::nullopt;
  return read_open(*f);
}

std::shared_ptr<const std::vector<FolderEntry>> list_folder(DIR* folder, const std::string& path) {
  struct stat st;
  if (::fstat(::dirfd(folder), &st) != 0) return nullptr;
  std::string key = 'l' + path;
  FileCache& cache = FileCache::instance();
  FileStamp stamp = stamp_of(st);
  if (auto hit = cache.find(key, stamp)) {
    return std::static_pointer_cast<const std::vector<FolderEntry>>(hit);
  }
  auto entries = std::make_shared<std::vector<FolderEntry>>();
  uint64_t bytes = 0;
  errno = 0;
  while (dirent* e = ::readdir(folder)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries->push_back({std::string(name), e->d_type});
    bytes += name.size() + sizeof(FolderEntry);
  }
  if (errno == 0) cache.keep(key, stamp, entries, bytes);  // a listing cut short is not kept
  return entries;
}

std::optional<std::string> real_path(const std::string& path) {
  return remembered(&Memo::real_paths, path, ask_real_path);
}

std::vector<std::string> node_modules_above(const std::string& start) {
  return remembered(&Memo::node_modules, start, [](const std::string& from) {
    std::vector<std::string> found;
    walk_up(from, [&](const std::string& d) {
      if (std::string m = join(d, "node_modules"); is_dir(m)) found.push_back(std::move(m));
      return false;
    });
    return found;
  });
}

}  // namespace velmaro::ts

#include "fileviewer/ts/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "fileviewer/ts/file_cache.h"
#include "fileviewer/ts/paths.h"

namespace velmaro::ts {

// The names in a folder, to tell without asking the system that a name is not there.
struct FolderNames {
  std::vector<std::string> lower;  // ASCII letters in lower case, sorted
  // Some name is not ASCII. A folder that ignores case (or a file system that does) might take
  // it for another spelling, so its listing tells nothing.
  bool other = false;

  bool may_hold(std::string_view name) const {
    if (other) return true;
    std::string key = ascii_lower(name);
    return !is_ascii(key) || std::binary_search(lower.begin(), lower.end(), key);
  }
  static bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  }
  static std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
};
inline uint64_t held_bytes(const FolderNames& n, uint64_t) {
  uint64_t bytes = 0;
  for (const std::string& name : n.lower) bytes += name.size() + sizeof(std::string);
  return bytes;
}

struct DiskMemo::Memo {
  struct Status {
    mode_t mode;
    FileStamp stamp;
  };
  std::unordered_map<std::string, std::optional<Status>> statuses;
  std::unordered_map<std::string, std::optional<std::string>> real_paths;
  std::unordered_map<std::string, std::vector<std::string>> node_modules;
  std::unordered_map<std::string, std::shared_ptr<const FolderNames>> names;
  std::unordered_set<std::string> listed;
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

std::optional<Status> ask_status(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Status{st.st_mode, stamp_of(st)};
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

// The last component of `path` when it names an entry of its parent folder ("a/b", not "a/b/",
// "a/." or "a/..").
std::optional<std::string_view> entry_name(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// The names of the folder at `folder`, whose status has this stamp: from this call's memo or
// the cache, and when `list` is set, read from the folder.
std::shared_ptr<const FolderNames> folder_names(const std::string& folder, const FileStamp& stamp,
                                                bool list) {
  auto [it, fresh] = memo->names.try_emplace(folder);
  if (it->second || (!fresh && !list)) return it->second;
  std::string key = 'n' + folder;
  FileCache& cache = FileCache::instance();
  if (auto hit = cache.find(key, stamp)) {
    it->second = std::static_pointer_cast<const FolderNames>(hit);
  } else if (list) {
    auto entries = list_folder(folder);
    if (!entries) return nullptr;
    auto names = std::make_shared<FolderNames>();
    for (const FolderEntry& e : *entries) {
      names->other = names->other || !FolderNames::is_ascii(e.name);
      names->lower.push_back(FolderNames::ascii_lower(e.name));
    }
    std::sort(names->lower.begin(), names->lower.end());
    // Under the stamp the folder had before it was listed: a listing newer than its stamp is
    // never used for a later version of the folder.
    cache.keep(key, stamp, names, held_bytes(*names, 0));
    it->second = std::move(names);
  }
  return it->second;
}

// Each bare import is looked for in the node_modules of every folder up to the root, and each
// relative one under a handful of names, so most questions are about names that do not exist.
// Nothing lies below a path that is missing or no folder: the first miss in a folder asks about
// the folder itself, and then its other names need no question. A folder that had a miss is
// listed (and kept while it is unchanged), and a name it does not hold needs no question either.
std::optional<Status> status_of(const std::string& path) {
  if (!memo) return ask_status(path);
  if (auto it = memo->statuses.find(path); it != memo->statuses.end()) return it->second;
  auto parent = parent_of(path);
  auto name = entry_name(path);
  auto folder_status = [&]() -> const Status* {
    if (!parent) return nullptr;
    auto it = memo->statuses.find(*parent);
    return it != memo->statuses.end() && it->second ? &*it->second : nullptr;
  };
  bool parent_known = parent && memo->statuses.count(*parent) > 0;
  const Status* folder = folder_status();
  std::optional<Status> s;
  if (!parent_known || (folder && S_ISDIR(folder->mode))) {
    auto names = folder && name ? folder_names(*parent, folder->stamp, false) : nullptr;
    if (!names || names->may_hold(*name)) {
      s = ask_status(path);
      if (!s && parent) {
        if (!parent_known) (void)status_of(*parent);
        folder = folder_status();
        if (folder && S_ISDIR(folder->mode) && name)
          (void)folder_names(*parent, folder->stamp, true);
      }
    }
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

std::vector<std::string_view> DiskMemo::paths_asked() const {
  std::vector<std::string_view> out;
  if (!own_) return out;
  for (const auto& [path, s] : own_->statuses) out.push_back(path);
  for (const auto& [path, r] : own_->real_paths) out.push_back(path);
  return out;
}

std::vector<std::string_view> DiskMemo::folders_listed() const {
  if (!own_) return {};
  return {own_->listed.begin(), own_->listed.end()};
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

std::shared_ptr<const std::vector<FolderEntry>> list_folder(const std::string& path) {
  // A folder met before is asked about once, not opened: its listing stands while its stamp
  // does, since adding, removing or renaming an entry moves the folder's times.
  auto s = status_of(path);
  if (!s || !S_ISDIR(s->mode)) return nullptr;
  if (memo) memo->listed.insert(path);
  std::string key = 'l' + path;
  FileCache& cache = FileCache::instance();
  if (auto hit = cache.find(key, s->stamp))
    return std::static_pointer_cast<const std::vector<FolderEntry>>(hit);
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
  struct stat st;
  if (!folder || ::fstat(::dirfd(folder.get()), &st) != 0) return nullptr;
  auto entries = std::make_shared<std::vector<FolderEntry>>();
  uint64_t bytes = 0;
  errno = 0;
  while (dirent* e = ::readdir(folder.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries->push_back({std::string(name), e->d_type});
    bytes += name.size() + sizeof(FolderEntry);
  }
  // Kept with the stamp of the folder as opened; a listing cut short is not kept.
  if (errno == 0) cache.keep(key, stamp_of(st), entries, bytes);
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

#include "fileviewer/ts/watched.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fileviewer/ts/disk.h"
#include "platform/fd.h"

namespace velmaro::ts {

namespace {

// The user's watches are shared with the file viewer's folder watching; this is a few projects'
// worth, past which answers are made afresh.
constexpr size_t kMaxWatches = 1024;
constexpr uint64_t kKeptBytes = uint64_t{16} << 20;  // of kept answers, together
constexpr uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What ends a watch, or loses events: every watch is then started again.
constexpr uint32_t kLost = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// File systems whose notification reports every change of their files; a network file system
// reports only the changes made from this machine.
bool reports_every_change(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1:  // ZFS
      return true;
    default:
      return false;
  }
}

// A missing folder needs no watch: its creation is an entry of the folder above.
bool missing() {
  return errno == ENOENT || errno == ENOTDIR;
}

// The watched folders and a count of the changes reported in them. A folder matters for the
// entries that were looked at in it, or for all of them once it was listed.
class Watcher {
 public:
  // The count after every change reported so far.
  uint64_t generation() {
    drain();
    return generation_;
  }

  // Watches what an answer was drawn from. False when something was not watched before (a
  // change to it may have gone unreported) or cannot be watched.
  bool watch(const std::vector<std::string_view>& paths,
             const std::vector<std::string_view>& listed) {
    auto absolute = [](std::string_view p) { return p.starts_with('/'); };
    if (!std::all_of(paths.begin(), paths.end(), absolute) ||
        !std::all_of(listed.begin(), listed.end(), absolute))
      return false;
    drain();
    bool complete = true;
    for (std::string_view f : listed) {
      Added a = add(f, {});
      if (a != Added::Before) complete = walk(f) && a == Added::Missing && complete;
    }
    for (std::string_view p : paths) complete = walk(p) && complete;
    return complete;
  }

 private:
  // Sets and maps of strings that are looked up by views, without a copy.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class T>
  using ByName = std::unordered_map<std::string, T, Hash, std::equal_to<>>;

  struct Folder {
    int wd = -1;  // -1: cannot be watched
    bool whole = false;
    std::unordered_set<std::string, Hash, std::equal_to<>> names;
  };

  enum class Added {
    Before,  // watched already
    Now,
    Missing,  // no such folder: its creation is an entry of the folder above
    Never,    // cannot be watched
  };

  // A path depends on each of its components: every folder on the way to it, and the entry. A
  // component watched before had the folders above it watched with it, so the walk ends there.
  // True when nothing had to be added.
  bool walk(std::string_view path) {
    bool complete = true;
    while (path.size() > 1) {
      size_t slash = path.rfind('/');
      std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
      // A trailing "/" leaves no name: the whole folder is watched, which tells no less.
      Added a = add(folder, path.substr(slash + 1));
      if (a == Added::Before) break;
      complete = complete && a == Added::Missing;
      path = folder;
    }
    return complete;
  }

  // Watches `name` of `folder` (every entry, for none).
  Added add(std::string_view folder, std::string_view name) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      std::string path(folder);
      int wd = -1;
      if (!inotify_.valid()) inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
      struct statfs fs;
      if (inotify_.valid() && folders_.size() < kMaxWatches) {
        if (::statfs(path.c_str(), &fs) != 0) {
          if (missing()) return Added::Missing;
        } else if (reports_every_change(fs)) {
          wd = ::inotify_add_watch(inotify_.get(), path.c_str(), kEvents);
          if (wd < 0 && missing()) return Added::Missing;
        }
      }
      it = folders_.emplace(std::move(path), Folder{wd, name.empty(), {}}).first;
      if (!name.empty()) it->second.names.emplace(name);
      // Two paths of one folder (through a link) share its watch.
      if (wd >= 0) by_wd_[wd].push_back(&it->second);
      return wd >= 0 ? Added::Now : Added::Never;
    }
    Folder& f = it->second;
    if (f.wd < 0) return Added::Never;
    if (f.whole) return Added::Before;
    if (name.empty()) {
      f.whole = true;
      return Added::Now;
    }
    if (f.names.find(name) != f.names.end()) return Added::Before;
    f.names.emplace(name);
    return Added::Now;
  }

  void drain() {
    if (!inotify_.valid()) return;
    alignas(inotify_event) char buf[16384];
    bool lost = false;
    for (;;) {
      ssize_t n = ::read(inotify_.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n <= 0) {
        lost = true;
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        lost = lost || (e->mask & kLost) != 0;
        if (matters(*e)) ++generation_;
      }
    }
    if (lost) restart();
  }

  bool matters(const inotify_event& e) const {
    auto it = by_wd_.find(e.wd);
    if (it == by_wd_.end()) return false;
    for (const Folder* f : it->second)
      if (f->whole || e.len == 0 || f->names.find(std::string_view(e.name)) != f->names.end())
        return true;
    return false;
  }

  // Every watch dropped; answers made before are not given again.
  void restart() {
    inotify_.reset();
    folders_.clear();
    by_wd_.clear();
    ++generation_;
  }

  platform::UniqueFd inotify_;
  ByName<Folder> folders_;
  std::unordered_map<int, std::vector<const Folder*>> by_wd_;
  uint64_t generation_ = 0;
};

struct Kept {
  uint64_t generation;
  Answer answer;
  uint64_t bytes;
};

struct Store {
  std::mutex mu;
  Watcher watcher;
  std::unordered_map<std::string, Kept> kept;
  uint64_t bytes = 0;

  void keep(const std::string& key, uint64_t generation, const Answer& a) {
    uint64_t size = a.json_text.size() + key.size() + 256;
    if (size > kKeptBytes / 4) return;
    if (auto it = kept.find(key); it != kept.end()) {
      bytes -= it->second.bytes;
      kept.erase(it);
    }
    // Answers of an earlier generation are never given again; past the bound, the rest go too.
    for (auto it = kept.begin(); it != kept.end();) {
      if (it->second.generation == generation && bytes + size <= kKeptBytes) {
        ++it;
      } else {
        bytes -= it->second.bytes;
        it = kept.erase(it);
      }
    }
    kept.emplace(key, Kept{generation, a, size});
    bytes += size;
  }
};

Store& store() {
  static Store* s = new Store;  // used by the command thread until the process ends
  return *s;
}

}  // namespace

Answer watched_answer(const std::string& key, const std::function<Answer()>& make) {
  Store& s = store();
  uint64_t start;
  {
    std::lock_guard lock(s.mu);
    start = s.watcher.generation();
    if (auto it = s.kept.find(key); it != s.kept.end() && it->second.generation == start)
      return it->second.answer;
  }
  DiskMemo memo;
  Answer a = make();
  std::vector<std::string_view> paths = memo.paths_asked();
  std::vector<std::string_view> listed = memo.folders_listed();
  // Under an outer memo, the paths asked are the outer call's: this answer's own are unknown.
  if (!memo.outermost()) return a;
  std::lock_guard lock(s.mu);
  if (s.watcher.watch(paths, listed) && s.watcher.generation() == start) s.keep(key, start, a);
  return a;
}

}  // namespace velmaro::ts

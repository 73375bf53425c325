#include "fileviewer/watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/log.h"
#include "common/text.h"
#include "fileviewer/fs_error.h"
#include "fileviewer/path_text.h"
#include "platform/fd.h"

namespace velmaro::fileviewer {
namespace {

using Clock = std::chrono::steady_clock;
using platform::UniqueFd;

constexpr auto kQuiet = std::chrono::milliseconds(180);
constexpr auto kMaxBatchAge = std::chrono::milliseconds(1000);
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr const char* kTarget = "quorvel_lib::fileviewer";

std::string child_rel(const std::string& rel, std::string_view name) {
  return rel.empty() ? std::string(name) : rel + "/" + std::string(name);
}

bool under(const std::string& rel, const std::string& prefix) {
  return rel == prefix ||
         (rel.size() > prefix.size() && rel.starts_with(prefix) && rel[prefix.size()] == '/');
}

class Watcher {
 public:
  Watcher(std::string root, std::shared_ptr<framework::Emitter> emitter, const WatchHooks* hooks)
      : root_(std::move(root)),
        emitter_(std::move(emitter)),
        hooks_(hooks ? *hooks : WatchHooks{}) {}

  ~Watcher() {
    if (thread_.joinable()) {
      uint64_t one = 1;
      (void)!::write(stop_.get(), &one, sizeof one);
      thread_.join();
    }
  }

  // The watches on the whole tree and the thread; the command's message on failure.
  Expected<void> start() {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return failure("创建文件监听失败: " + os_error_text(errno));
    inotify_.reset(fd);
    // The root itself may be a link to the workspace; nothing below it is followed.
    int wd = ::inotify_add_watch(inotify_.get(), root_.c_str(), kEvents);
    if (wd < 0) return failure("监听目录失败 " + root_ + ": " + os_error_text(errno));
    remember(wd, "");
    walk("", false);
    int sfd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (sfd < 0) return failure("启动监听线程失败: " + os_error_text(errno));
    stop_.reset(sfd);
    try {
      thread_ = std::thread([this] { run(); });
      pthread_setname_np(thread_.native_handle(), "fv-fs-watch");  // named before it is visible
    } catch (const std::system_error& e) {
      return failure(std::string("启动监听线程失败: ") + e.what());
    }
    return {};
  }

 private:
  void remember(int wd, const std::string& rel) { dirs_[wd] = rel; }

  void forget_under(const std::string& prefix) {
    for (auto it = dirs_.begin(); it != dirs_.end();) {
      if (under(it->second, prefix)) {
        ::inotify_rm_watch(inotify_.get(), it->first);
        it = dirs_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void move_under(const std::string& from, const std::string& to) {
    for (auto& [wd, rel] : dirs_)
      if (under(rel, from)) rel = to + rel.substr(from.size());
  }

  void report(const std::string& rel) { add_pending(lossy_utf8(join_path(root_, rel))); }

  void add_pending(std::string path) {
    if (pending_.empty()) first_path_ = Clock::now();
    pending_.insert(std::move(path));
  }

  // Watches every folder below `rel` (which is already watched), skipping ignored ones; with
  // `report`, every entry met is added to the batch (a folder that appeared whole).
  void walk(const std::string& start, bool report_entries) {
    std::vector<std::string> todo{start};
    while (!todo.empty()) {
      std::string rel = std::move(todo.back());
      todo.pop_back();
      std::string abs = rel.empty() ? root_ : join_path(root_, rel);
      int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (rel.empty() ? 0 : O_NOFOLLOW);
      int fd = ::open(abs.c_str(), flags);
      if (fd < 0) continue;
      DIR* d = ::fdopendir(fd);
      if (!d) {
        ::close(fd);
        continue;
      }
      while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || is_watch_ignored_name(name)) continue;
        std::string sub = child_rel(rel, name);
        if (report_entries) report(sub);
        bool dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
          struct stat st;
          dir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!dir) continue;
        std::string sub_abs = join_path(root_, sub);
        int wd = ::inotify_add_watch(inotify_.get(), sub_abs.c_str(), kEvents | IN_DONT_FOLLOW);
        if (wd < 0) {
          if (errno == ENOSPC && !warned_limit_) {
            warned_limit_ = true;
            VLOG_WARN(kTarget, "[fs-watch] inotify watch limit reached under {}", root_);
          }
          continue;
        }
        remember(wd, sub);
        todo.push_back(std::move(sub));
      }
      ::closedir(d);
    }
  }

  // A full re-walk after the kernel dropped events: watches re-synced, every entry reported.
  void resync() {
    VLOG_WARN(kTarget, "[fs-watch] change queue overflowed under {}; re-listing the tree",
              lossy_utf8(root_));
    moved_from_.reset();
    auto before = std::exchange(dirs_, {});
    int wd = ::inotify_add_watch(inotify_.get(), root_.c_str(), kEvents);
    if (wd >= 0) remember(wd, "");
    walk("", true);
    for (auto& [old, rel] : before)
      if (!dirs_.count(old)) ::inotify_rm_watch(inotify_.get(), old);
  }

  // A folder that left with IN_MOVED_FROM and was not seen arriving: it moved out of the tree.
  void settle_move() {
    if (moved_from_ && moved_from_->dir) forget_under(moved_from_->rel);
    moved_from_.reset();
  }

  // Watches are known by their descriptor alone: a folder renamed over an existing empty one
  // has the same name as the one it replaced, whose removal is reported later.
  void handle(const inotify_event& ev) {
    if (ev.mask & IN_IGNORED) {
      dirs_.erase(ev.wd);
      return;
    }
    if (ev.len == 0) return;
    // A folder that left the tree is forgotten before anything that happened inside it
    // afterwards is looked at.
    if (moved_from_ && !((ev.mask & IN_MOVED_TO) && ev.cookie == moved_from_->cookie))
      settle_move();
    auto it = dirs_.find(ev.wd);
    if (it == dirs_.end()) return;
    std::string_view name(ev.name);
    std::string rel = child_rel(it->second, name);
    bool dir = ev.mask & IN_ISDIR;
    bool ignored = is_watch_ignored_name(name);

    if (!ignored) report(rel);

    if (ev.mask & IN_MOVED_FROM) {
      moved_from_ = MovedFrom{ev.cookie, rel, dir && !ignored};
    } else if (ev.mask & IN_MOVED_TO) {
      bool paired = moved_from_.has_value();
      bool had_watches = paired && moved_from_->dir;
      std::string from = paired ? moved_from_->rel : std::string();
      moved_from_.reset();
      if (!dir) return;
      if (had_watches && !ignored) {
        move_under(from, rel);
      } else {
        if (had_watches) forget_under(from);
        if (!ignored) watch_new(rel);
      }
    } else if ((ev.mask & IN_CREATE) && dir && !ignored) {
      watch_new(rel);
    }
  }

  // A folder that appeared: watched first, then listed, so nothing created inside it is missed.
  void watch_new(const std::string& rel) {
    std::string abs = join_path(root_, rel);
    int wd = ::inotify_add_watch(inotify_.get(), abs.c_str(), kEvents | IN_DONT_FOLLOW);
    if (wd < 0) return;
    remember(wd, rel);
    walk(rel, true);
  }

  void flush() {
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& p : pending_) paths.push_back(p);
    pending_.clear();
    (void)emitter_->emit(kFsChangeEvent, {{"root", root_}, {"paths", std::move(paths)}});
  }

  void run() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      auto now = Clock::now();
      int timeout = -1;  // nothing pending: sleep until something happens
      if (!pending_.empty()) {
        auto due = std::min(last_event_ + kQuiet, first_path_ + kMaxBatchAge);
        if (now >= due) {
          settle_move();
          flush();
          continue;
        }
        timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
      }
      pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      int n = ::poll(fds, 2, timeout);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || fds[1].revents) return;  // stopped; what is pending is dropped
      if (n == 0) continue;                 // the batch is due: sent at the top
      if (hooks_.before_read) hooks_.before_read();
      bool overflow = false;
      for (;;) {
        ssize_t len = ::read(inotify_.get(), buf, sizeof buf);
        if (len < 0 && errno == EINTR) continue;
        if (len <= 0) break;
        for (char* p = buf; p < buf + len;) {
          auto* ev = reinterpret_cast<inotify_event*>(p);
          if (ev->mask & IN_Q_OVERFLOW)
            overflow = true;
          else
            handle(*ev);
          p += sizeof(inotify_event) + ev->len;
        }
      }
      last_event_ = Clock::now();
      if (overflow) {
        resync();
        if (pending_.empty()) add_pending(lossy_utf8(root_));
      }
    }
  }

  struct MovedFrom {
    uint32_t cookie;
    std::string rel;
    bool dir;  // a watched folder (its watches move along or go)
  };

  std::string root_;
  std::shared_ptr<framework::Emitter> emitter_;
  WatchHooks hooks_;
  UniqueFd inotify_, stop_;
  std::thread thread_;
  std::unordered_map<int, std::string> dirs_;  // watch → folder below the root ("" the root)
  std::set<std::string> pending_;              // sorted by bytes, no duplicates
  Clock::time_point first_path_, last_event_;
  std::optional<MovedFrom> moved_from_;
  bool warned_limit_ = false;
};

std::mutex g_slot_mu;
std::unique_ptr<Watcher> g_active;

}  // namespace

bool is_watch_ignored_name(std::string_view name) {
  if (name.size() > 12) return false;
  std::string lower = ascii_lower(name);
  for (std::string_view s : WATCH_IGNORED_DIR_NAMES)
    if (s == lower) return true;
  return false;
}

void watch_stop() {
  std::unique_ptr<Watcher> old;
  {
    std::lock_guard lock(g_slot_mu);
    old = std::move(g_active);
  }
  old.reset();  // joins the thread, outside the lock
}

Expected<void> watch_start(const std::string& root, std::shared_ptr<framework::Emitter> emitter,
                           const WatchHooks* hooks) {
  watch_stop();
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return failure(precondition_error("目录不存在", root));
  auto w = std::make_unique<Watcher>(root, std::move(emitter), hooks);
  VELMARO_TRY(w->start());
  std::unique_ptr<Watcher> replaced;
  {
    std::lock_guard lock(g_slot_mu);
    replaced = std::exchange(g_active, std::move(w));
  }
  return {};
}

}  // namespace velmaro::fileviewer

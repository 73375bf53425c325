// The directory watcher on real folders with real inotify: batching, what is ignored, folders that
// appear, move or leave, a queue that overflows, and the one-watcher rule.
#include "fileviewer/watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <thread>

#include "common/log.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Event {
  Clock::time_point at;
  std::string root;
  std::vector<std::string> paths;
};

// Records every emitted event; tests wait on it.
class Recorder : public framework::Emitter {
 public:
  Expected<void> emit(std::string_view name, const Json& payload) override {
    std::lock_guard lock(mu_);
    if (name == kFsChangeEvent)
      events_.push_back({Clock::now(), payload["root"], payload["paths"]});
    cv_.notify_all();
    return {};
  }
  Expected<void> emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  // Waits until the events hold `path` (or `limit` passes); the events so far.
  std::vector<Event> wait_for(const std::string& path, std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, limit, [&] { return holds(path); });
    return events_;
  }
  std::vector<Event> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

 private:
  bool holds(const std::string& path) const {
    for (const auto& e : events_)
      for (const auto& p : e.paths)
        if (p == path) return true;
    return false;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// Warnings, to see the overflow reported.
class CaptureLog : public log::Logger {
 public:
  bool enabled(log::Level l, std::string_view) const override { return l <= log::Level::Warn; }
  void log(const log::Record& r) override {
    std::lock_guard lock(mu);
    if (r.level == log::Level::Warn) warnings.emplace_back(r.message);
  }
  void flush() override {}
  std::mutex mu;
  std::vector<std::string> warnings;
};

CaptureLog& capture_log() {
  static CaptureLog* installed = [] {
    auto owned = std::make_unique<CaptureLog>();
    CaptureLog* raw = owned.get();
    std::string err;
    log::set_logger(std::move(owned), &err);
    log::set_max_level(log::Level::Warn);
    return raw;
  }();
  return *installed;
}

bool has_path(const std::vector<Event>& events, const std::string& path) {
  for (const auto& e : events)
    for (const auto& p : e.paths)
      if (p == path) return true;
  return false;
}

bool mentions(const std::vector<Event>& events, std::string_view part) {
  for (const auto& e : events)
    for (const auto& p : e.paths)
      if (p.find(part) != std::string::npos) return true;
  return false;
}

class Watch : public fvtest::TempDir {
 protected:
  void TearDown() override {
    watch_stop();
    TempDir::TearDown();
  }
  void start(const std::string& root, const WatchHooks* hooks = nullptr) {
    auto r = watch_start(root, rec_, hooks);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  void mk(const std::string& rel) { ASSERT_EQ(::mkdir(path(rel).c_str(), 0755), 0) << rel; }
  void touch(const std::string& rel) { std::ofstream(path(rel), std::ios::app) << "x"; }

  std::shared_ptr<Recorder> rec_ = std::make_shared<Recorder>();
};

TEST_F(Watch, WritesCloseTogetherMakeOneEventAfterTheQuietPeriod) {
  start(dir_);
  for (int attempt = 1;; ++attempt) {
    rec_->clear();
    touch("a.txt");
    auto first_write = Clock::now();
    std::this_thread::sleep_for(50ms);
    // Taken before the write: the watcher may see the write (and start its quiet period) before
    // this thread runs again after it.
    auto last_write = Clock::now();
    touch("a.txt");
    rec_->wait_for(path("a.txt"));
    std::this_thread::sleep_for(400ms);  // room for a wrong second event
    auto events = rec_->events();
    // A busy machine that held this thread for most of the quiet period between the writes (in
    // the sleep or in the second write itself) rightly reports two bursts: such a run shows
    // nothing, so it is tried again.
    if (last_write - first_write > 120ms && attempt < 10) continue;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_GE(events[0].at - last_write, 180ms);
    EXPECT_EQ(events[0].root, dir_);
    EXPECT_EQ(events[0].paths, std::vector<std::string>{path("a.txt")});
    break;
  }
}

TEST_F(Watch, IgnoredNamesBelowTheRootAreDroppedOthersReported) {
  mk("node_modules");
  mk("dist-verify");
  mk("venv");
  start(dir_);
  touch("node_modules/x");
  touch("dist-verify/y");
  touch("build");  // a file named like an ignored folder
  touch("venv/z");
  auto events = rec_->wait_for(path("venv/z"));
  EXPECT_TRUE(has_path(events, path("venv/z")));
  for (auto part : {"node_modules", "dist-verify", "/build"})
    EXPECT_FALSE(mentions(events, part)) << part;

  // The root's own name and those above it do not count.
  mk("x");
  mk("x/build");
  mk("x/build/proj");
  rec_->clear();
  start(path("x/build/proj"));
  touch("x/build/proj/f");
  EXPECT_TRUE(has_path(rec_->wait_for(path("x/build/proj/f")), path("x/build/proj/f")));
}

TEST_F(Watch, SteadyChangesStillReportWithinASecond) {
  start(dir_);
  // Ten seconds of changes every 100 ms: a quiet-time wait alone would never end, the cap of a
  // second ends it long before, even on a loaded machine.
  bool early = false;
  for (int i = 0; i < 100 && !early; ++i) {
    touch("busy.txt");
    std::this_thread::sleep_for(100ms);
    early = !rec_->events().empty();
  }
  EXPECT_TRUE(early);
}

TEST_F(Watch, FoldersThatAppearMoveOrLeaveKeepTheirWatchesRight) {
  mk("src");
  put("src/a.ts", "a");
  mk("gone");
  std::string outside = dir_ + "-outside";
  start(path("") /* root given with a trailing separator */);

  ASSERT_EQ(
      std::system(("mkdir -p '" + path("n/d") + "' && touch '" + path("n/d/f") + "'").c_str()), 0);
  EXPECT_TRUE(has_path(rec_->wait_for(path("n/d/f")), path("n/d/f")));

  ASSERT_EQ(::rename(path("src").c_str(), path("lib").c_str()), 0);
  std::this_thread::sleep_for(50ms);
  touch("lib/a.ts");
  EXPECT_TRUE(has_path(rec_->wait_for(path("lib/a.ts")), path("lib/a.ts")));

  ASSERT_EQ(::rename(path("gone").c_str(), outside.c_str()), 0);
  rec_->wait_for(path("gone"));
  rec_->clear();
  std::ofstream(outside + "/edited") << "x";
  touch("marker");
  auto events = rec_->wait_for(path("marker"));
  std::filesystem::remove_all(outside);
  EXPECT_FALSE(mentions(events, "edited"));
}

// The watches the kernel holds for this process's inotify instances.
size_t kernel_watches() {
  size_t n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) != "anon_inode:inotify") continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string line; std::getline(info, line);) n += line.starts_with("inotify wd:");
  }
  return n;
}

size_t folders_in(const std::string& root) {
  size_t n = 1;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) n += e.is_directory();
  return n;
}

// A folder that leaves the tree: nothing that happens in it afterwards is reported, and its
// watches go with it. Once after it was renamed over an existing empty folder (whose own watch
// ends later, under the same name), once when it changes the moment it has left.
TEST_F(Watch, AFolderThatLeftTheTreeIsNeitherReportedNorWatched) {
  std::string outside = dir_ + "-outside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  auto move_out = [&](const std::string& rel) {
    ASSERT_EQ(::rename(path(rel).c_str(), (outside + "/" + rel).c_str()), 0) << rel;
  };
  auto write_outside = [&](const std::string& rel) { std::ofstream(outside + "/" + rel) << "x"; };
  mk("a");
  mk("a/sub");
  mk("b");
  mk("c");
  start(dir_);

  struct Case {
    const char* name;
    std::function<void()> steps;  // ends with writes outside the tree
  };
  const Case cases[] = {
      {"renamed over an empty folder, then moved out",
       [&] {
         ASSERT_EQ(::rename(path("a").c_str(), path("b").c_str()), 0);
         touch("b/sub/x");
         ASSERT_TRUE(has_path(rec_->wait_for(path("b/sub/x")), path("b/sub/x")));
         move_out("b");
         ASSERT_TRUE(has_path(rec_->wait_for(path("b")), path("b")));
         rec_->clear();
         write_outside("b/edited");
         write_outside("b/sub/edited");
       }},
      {"changed the moment it left",
       [&] {
         move_out("c");
         write_outside("c/edited");
       }},
  };
  for (const Case& c : cases) {
    c.steps();
    touch("marker");
    auto events = rec_->wait_for(path("marker"));
    EXPECT_FALSE(mentions(events, "edited")) << c.name;
    EXPECT_EQ(kernel_watches(), folders_in(dir_)) << c.name;
    rec_->clear();
  }
  std::filesystem::remove_all(outside);
}

TEST_F(Watch, AnOverflowedQueueIsAnsweredWithEveryEntry) {
  CaptureLog& log = capture_log();
  std::mutex mu;
  std::condition_variable cv;
  bool paused = false, released = false;
  WatchHooks hooks{[&] {
    std::unique_lock lock(mu);
    if (released) return;
    paused = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  }};
  start(dir_, &hooks);
  touch("first");
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return paused; }));
  }
  long limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  int count = static_cast<int>(limit) + 3616;  // 20,000 with the usual limit
  for (int i = 0; i < count; ++i) {
    int fd = ::open(path("f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  {
    std::lock_guard lock(mu);
    released = true;
  }
  cv.notify_all();
  auto events = rec_->wait_for(path("f" + std::to_string(count - 1)), 60s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].paths.size(), static_cast<size_t>(count) + 1);
  std::lock_guard lock(log.mu);
  ASSERT_FALSE(log.warnings.empty());
  EXPECT_NE(log.warnings.back().find("overflow"), std::string::npos);
}

int watch_threads() {
  int n = 0;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::ifstream(t.path() / "comm") >> comm;
    n += comm == "fv-fs-watch";
  }
  return n;
}

TEST_F(Watch, OneWatcherAtATimeAndAFailedStartLeavesNone) {
  mk("one");
  mk("two");
  start(path("one"));
  start(path("two"));
  EXPECT_EQ(watch_threads(), 1);
  touch("two/t");
  EXPECT_TRUE(has_path(rec_->wait_for(path("two/t")), path("two/t")));

  auto r = watch_start(path("missing"), rec_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "目录不存在: " + path("missing"));
  EXPECT_EQ(watch_threads(), 0);
  rec_->clear();
  touch("two/after");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(rec_->events().empty());
  watch_stop();  // with none running
}

}  // namespace

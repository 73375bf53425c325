// The file viewer's file-system commands against their command-line peers, in the same run, on a
// generated tree (100,000 files in 10,000 folders plus a node_modules of 20,000 files):
//  - fv_read_dir of 1,000 / 10,000 / 100,000 entries against `ls -l -U`;
//  - fv_import_paths of 10,000 files against `cp -r`; fv_delete against `rm -rf`;
//  - fv_watch_start against `inotifywait -r -m` up to "Watches established.", and the memory of
//    both; event latency after the last write; a burst of 10,000 writes (all paths delivered);
//    the watch thread's idle wake-ups per minute.
//
//   bench_fv_fs [scratch folder, default $TMPDIR]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "fileviewer/file_ops.h"
#include "fileviewer/import.h"
#include "fileviewer/listing.h"
#include "fileviewer/watch.h"
#include "platform/process.h"

using namespace velmaro;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Builds a large file tree, times listing, importing, deleting and watching against command-line
// tools, and prints each ratio beside its goal. The order in main matters: the watcher started in
// the last timed round keeps running and serves the latency, burst and idle measurements until it
// is stopped at the end. Its events reach main through Recorder, whose fields are shared under a
// mutex. Files are written by truncating and refilling them, so the same helper both creates the
// tree and triggers change events later.
void make_file(const std::string& p) {
  int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!::write(fd, "0123456789abcdef", 16);
    ::close(fd);
  }
}

// `folders` folders of `per` files each below `root`.
void make_tree(const std::string& root, int folders, int per) {
  fs::create_directories(root);
  for (int d = 0; d < folders; ++d) {
    std::string dir = root + "/d" + std::to_string(d);
    ::mkdir(dir.c_str(), 0755);
    for (int f = 0; f < per; ++f) make_file(dir + "/f" + std::to_string(f) + ".txt");
  }
}

double ms_of(const std::function<void()>& fn) {
  auto t = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The median of five runs.
double median_ms(const std::function<void()>& fn, const std::function<void()>& before = {}) {
  // The optional before step runs ahead of each round and is not timed. With rounds of 12, 9, 30,
  // 10 and 11 ms the sorted middle value is 11, so a single slow round does not affect the result.
  std::vector<double> v;
  for (int i = 0; i < 5; ++i) {
    if (before) before();
    v.push_back(ms_of(fn));
  }
  std::sort(v.begin(), v.end());
  return v[2];
}

void run_quiet(std::vector<std::string> argv) {
  platform::RunOptions o;
  o.spawn.argv = std::move(argv);
  // With neither stream piped, no time goes into collecting the tool's output here.
  o.spawn.pipe_stdout = false;
  o.spawn.pipe_stderr = false;
  (void)platform::run(o);
}

// A ratio below 1 means our side was faster: 13 ms against 10 ms prints 1.30x. The goal is only
// printed; missing it does not change the exit code.
void report(const char* what, double ours, double peer, double goal) {
  std::printf("%-44s %9.1f ms vs %9.1f ms -> %.2fx (goal <= %.1fx)\n", what, ours, peer,
              ours / peer, goal);
}

// Skips the six characters of the label; stol then passes over the blanks and stops before the
// unit, so "VmRSS: 5120 kB" gives 5120. A process that has gone gives 0.
long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// Notes when each event arrived and which paths it named. Every access from outside must hold mu
// too, since events may come in while main is reading. Paths are kept in a set, so a file reported
// twice counts once.
class Recorder : public framework::Emitter {
 public:
  Expected<void> emit(std::string_view, const Json& payload) override {
    std::lock_guard lock(mu);
    at.push_back(Clock::now());
    for (const auto& p : payload["paths"]) paths.insert(p.get<std::string>());
    cv.notify_all();
    return {};
  }
  Expected<void> emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Clock::time_point> at;
  std::set<std::string> paths;
};

// Finds the watcher's thread by its name and adds up its voluntary and nonvoluntary context
// switches, for example 12 and 3 giving 15. Searching within the line rather than at its start is
// what matches both counters. Returns -1 if no thread has that name.
long watch_thread_switches() {
  for (const auto& t : fs::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::ifstream(t.path() / "comm") >> comm;
    if (comm != "fv-fs-watch") continue;
    std::ifstream in(t.path() / "status");
    long total = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find("ctxt_switches:") != std::string::npos)
        total += std::stol(line.substr(line.find(':') + 1));
    return total;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
  std::string root = base + "/velmaro-fv-bench-" + std::to_string(::getpid());
  std::printf("generating the tree under %s ...\n", root.c_str());
  // 10,000 folders of 10 files make the 100,000 ordinary files; the next call adds 200 folders of
  // 100 under node_modules.
  make_tree(root + "/tree", 10'000, 10);
  make_tree(root + "/tree/node_modules", 200, 100);
  for (int n : {1'000, 10'000, 100'000}) {
    std::string flat = root + "/flat" + std::to_string(n);
    ::mkdir(flat.c_str(), 0755);
    for (int i = 0; i < n; ++i) make_file(flat + "/e" + std::to_string(i));
  }
  make_tree(root + "/import-src", 1'000, 10);

  for (int n : {1'000, 10'000, 100'000}) {
    std::string flat = root + "/flat" + std::to_string(n);
    double ours = median_ms([&] { (void)fileviewer::read_dir(flat); });
    double peer = median_ms([&] { run_quiet({"ls", "-l", "-U", flat}); });
    report(("fv_read_dir " + std::to_string(n) + " vs ls -l -U").c_str(), ours, peer, 1.3);
  }

  // Each import or cp round needs an empty target, otherwise later rounds would meet the files of
  // the earlier ones.
  auto clear = [&] { fs::remove_all(root + "/into"), fs::create_directories(root + "/into"); };
  double imp = median_ms(
      [&] { (void)fileviewer::import_paths(root + "/into", {root + "/import-src"}); }, clear);
  double cp = median_ms(
      [&] {
        run_quiet({"cp", "-r", root + "/import-src", root + "/into/"});
      },
      clear);
  report("fv_import_paths 10,000 files vs cp -r", imp, cp, 1.2);

  auto copy = [&] {
    // The old copy has to go first: cp -r into an existing folder would place import-src inside it
    // instead of recreating it under this name.
    fs::remove_all(root + "/del");
    run_quiet({"cp", "-r", root + "/import-src", root + "/del"});
  };
  double del = median_ms([&] { (void)fileviewer::delete_path(root + "/del"); }, copy);
  double rm = median_ms([&] { run_quiet({"rm", "-rf", root + "/del"}); }, copy);
  report("fv_delete 10,000 files vs rm -rf", del, rm, 1.2);

  Recorder rec;
  // Taken before the first watch_start, so the later difference shows what watching added to this
  // process.
  long before = rss_kib(::getpid());
  // The previous watch is stopped before each round, outside the timing. Nothing stops the fifth
  // one, which the measurements below rely on.
  double start = median_ms([&] { (void)fileviewer::watch_start(root + "/tree", rec); },
                           [] { fileviewer::watch_stop(); });
  long ours_kib = rss_kib(::getpid()) - before;
  long peer_kib = 0;
  double peer = median_ms([&] {
    platform::SpawnOptions o;
    o.argv = {
        "inotifywait", "-r",           "-m",          "-e", "modify,create,delete,move,attrib",
        "--exclude",   "node_modules", root + "/tree"};
    o.pipe_stdout = false;
    auto c = platform::spawn(o);
    if (!c) return;
    // It says "Watches established." on stderr once the whole tree is watched.
    std::string err;
    char buf[256];
    // Text is collected across reads because the message may arrive in pieces. The loop also ends
    // when inotifywait closes its stderr.
    for (ssize_t n; (n = ::read(c->err().get(), buf, sizeof buf)) > 0;) {
      err.append(buf, static_cast<size_t>(n));
      if (err.find("Watches established.") != std::string::npos) break;
    }
    // The memory has to be read while the process is still alive.
    peer_kib = rss_kib(c->pid());
    c->kill(SIGTERM);
    c->wait();
  });
  report("fv_watch_start vs inotifywait -r -m", start, peer, 1.2);
  std::printf("%-44s %9ld KiB vs %9ld KiB\n", "watcher memory vs inotifywait", ours_kib, peer_kib);

  // Latency: one write, then the event.
  std::vector<double> lat;
  for (int i = 0; i < 5; ++i) {
    std::unique_lock lock(rec.mu);
    // The count is taken before the write, so the wait below recognises a new event even if it
    // arrives before main starts waiting.
    size_t seen = rec.at.size();
    lock.unlock();
    auto wrote = Clock::now();
    make_file(root + "/tree/d1/f1.txt");
    lock.lock();
    rec.cv.wait_for(lock, std::chrono::seconds(10), [&] { return rec.at.size() > seen; });
    lat.push_back(std::chrono::duration<double, std::milli>(rec.at.back() - wrote).count());
    lock.unlock();
    // Gives late events from this write time to arrive before the next round takes its count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::sort(lat.begin(), lat.end());
  std::printf("%-44s %9.1f ms median (goal 180 + <= 20 ms)\n", "event latency after the last write",
              lat[2]);

  {
    std::lock_guard lock(rec.mu);
    // Forgets the paths from the latency rounds, so that only burst files count towards the
    // 10,000.
    rec.paths.clear();
  }
  // One new file goes into each of the 10,000 folders, so full delivery requires that every folder
  // is watched.
  for (int i = 0; i < 10'000; ++i) make_file(root + "/tree/d" + std::to_string(i) + "/burst.txt");
  {
    std::unique_lock lock(rec.mu);
    // After 60 seconds the wait gives up, and the line below shows however many paths came in.
    rec.cv.wait_for(lock, std::chrono::seconds(60), [&] { return rec.paths.size() >= 10'000; });
    std::printf("%-44s %9zu of 10000 paths delivered\n", "burst of 10,000 writes",
                rec.paths.size());
  }

  // Lets the burst's remaining activity settle before the idle count starts.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long s0 = watch_thread_switches();
  std::this_thread::sleep_for(std::chrono::seconds(20));
  long s1 = watch_thread_switches();
  // The sample covers 20 seconds, so three times the difference is a minute's worth: 4 switches
  // print as 12.
  std::printf("%-44s %9ld per minute (goal 0)\n", "idle wake-ups of the watch thread",
              (s1 - s0) * 3);
  // Stops the watcher while rec, which it reports to, still exists, and before the tree is
  // deleted, so the removal is not watched.
  fileviewer::watch_stop();
  fs::remove_all(root);
  return 0;
}

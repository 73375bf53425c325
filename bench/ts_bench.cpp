// The TypeScript declaration lookup from the front end's src/main.tsx against reading the same
// answered files with one open + read each, in the same run with a warm cache:
//  - fv_ts_resolve_module for "react" and "node:fs";
//  - fv_ts_global_dts of the front end; also made afresh after a change below src/ (a source's
//    times set again, as a save would), against the least its scan of src/ can cost.
// Prints each median, the ratio (goal ≤ 2×) and the answer's size.
//
//   bench_ts [front-end folder, default the source tree's frontend/]
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fileviewer/ts/ts.h"

using namespace velmaro;
using Clock = std::chrono::steady_clock;

namespace {

double cpu_ms() {
  timespec ts;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Medians of 21 runs: wall time, and this thread's processor time (user and system), which a
// machine busy with other work disturbs less.
struct Times {
  double wall, cpu;
};
Times median_ms(const std::function<void()>& fn) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < 21; ++i) {
    auto t = Clock::now();
    double c = cpu_ms();
    fn();
    cpu.push_back(cpu_ms() - c);
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// The peer: each file opened and read in one call into a buffer as large as any answered file.
size_t read_each(const std::vector<std::string>& files) {
  static std::vector<char> buf(3u << 20);
  size_t total = 0;
  for (const std::string& f : files) {
    int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) total += static_cast<size_t>(n);
    ::close(fd);
  }
  return total;
}

// What a scan for global declarations below `src` cannot do without, whatever it keeps: ask
// about each folder and each .ts/.tsx file (a source may have gained a global declaration).
std::vector<std::string> scanned_paths(const std::string& src) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(src, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_directory() && name.starts_with('.')) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory() || name.ends_with(".ts") || name.ends_with(".tsx"))
      out.push_back(it->path().string());
  }
  return out;
}

void stat_each(const std::vector<std::string>& paths) {
  struct stat st;
  for (const std::string& p : paths) (void)::stat(p.c_str(), &st);
}

// Sets the file's times to what they are: a change its folder's watch reports, as a save would.
void touch(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  (void)::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void compare(const char* label, const std::function<Answer()>& command,
             const std::vector<std::string>& scanned = {}, const std::string& changed = {}) {
  Answer first = command();  // warms the cache
  std::string text = answer_json_text(first);
  Json answer = Json::parse(text);
  std::vector<std::string> files;
  for (const Json& f : answer["files"]) files.push_back(f["virtual_path"]);
  size_t bytes = read_each(files);
  Times ours = median_ms([&] { (void)command(); });
  Times peer = median_ms([&] { (void)read_each(files); });
  std::printf(
      "%-24s wall %7.2f ms / open+read %6.2f ms = %5.2fx   cpu %7.2f / %6.2f ms = %5.2fx"
      "   files %3zu, %8zu bytes read, answer %8zu bytes\n",
      label, ours.wall, peer.wall, ours.wall / peer.wall, ours.cpu, peer.cpu, ours.cpu / peer.cpu,
      files.size(), bytes, text.size());
  if (scanned.empty()) return;
  Times fresh = median_ms([&] {
    touch(changed);
    (void)command();
  });
  Times floor = median_ms([&] {
    stat_each(scanned);
    (void)read_each(files);
  });
  std::printf(
      "%-24s wall %7.2f ms after a change / open+read = %5.2fx; / stat of %zu scanned folders"
      " and sources + open+read %6.2f ms = %5.2fx (the least a scan can cost: %.2fx open+read)\n",
      "", fresh.wall, fresh.wall / peer.wall, scanned.size(), floor.wall, fresh.wall / floor.wall,
      floor.wall / peer.wall);
}

}  // namespace

int main(int argc, char** argv) {
  std::string frontend = argc > 1 ? argv[1] : VELMARO_SOURCE_DIR "/frontend";
  std::string main_file = frontend + "/src/main.tsx";
  compare("resolve_module react", [&] { return ts::resolve_module(main_file, "react"); });
  compare("resolve_module node:fs", [&] { return ts::resolve_module(main_file, "node:fs"); });
  compare(
      "global_dts", [&] { return ts::global_dts(main_file); }, scanned_paths(frontend + "/src"),
      main_file);
  return 0;
}

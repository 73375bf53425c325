// Terminal sessions against the raw pty, in the same run:
//  - throughput: `cat` of a large file in raw mode through a session against reading the same
//    kind of pty directly; a session's output both as events (decoded and hashed as the page
//    would) and taken as raw bytes, as the terminal panel does (hashed as they come);
//  - CPU time of this process for each;
//  - peak memory while the page consumes slowly (the output watermark at work);
//  - keystroke echo latency (p50/p95) through a session against the raw pty's echo.
//
//   bench_pty [file size in MiB, default 256] [throughput only: raw, events or taken]
// (the second argument runs three rounds of that way alone, for profiling)
#include <openssl/evp.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "common/base64.h"
#include "framework/headless.h"
#include "pty/pty.h"
#include "pty/pty_process.h"

using namespace velmaro;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Hashes data as it arrives, so that no run has to keep its output. hex() finishes the digest, so
// it is called once, after the last update().
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  void update(const void* p, size_t n) { EVP_DigestUpdate(ctx_, p, n); }
  std::string hex() {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx_, d, &len);
    std::string out;
    for (unsigned i = 0; i < len; ++i) out += fmt_byte(d[i]);
    return out;
  }

 private:
  static std::string fmt_byte(unsigned char b) {
    // One digit for each half of the byte: 0x3c gives h[3] and h[12], which is "3c".
    const char* h = "0123456789abcdef";
    return {h[b >> 4], h[b & 15]};
  }
  EVP_MD_CTX* ctx_;
};

// User plus system time of all threads of this process. The child that runs cat is not in
// RUSAGE_SELF, so only the reading side is counted.
double cpu_seconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The key includes its colon, as in "VmRSS:". stol skips the blanks after it and stops before the
// unit. The result is -1 when no line starts with the key.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return -1;
}

// The script is started in place of a shell, so it must be executable. The temporary stream closes
// at the end of its statement, so the file is complete before anyone runs it.
fs::path write_script(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path p = dir / name;
  std::ofstream(p) << "#!/bin/sh\n" << body;
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

struct Run {
  double seconds = 0, cpu = 0;
  size_t bytes = 0;
  std::string sha;
};

// Reads the pty directly, as fast as it goes.
Run raw_run(const fs::path& script) {
  Run r;
  // The clocks start before the pty is opened and the child started; the session runs count their
  // spawn in the same way.
  auto t0 = Clock::now();
  double c0 = cpu_seconds();
  auto pty = pty::open_pty(24, 80);
  auto child = pty::ShellProcess::start({script.string(), {}, "raw"}, pty->slave_path, "/",
                                        {"PATH=/usr/bin:/bin"});
  Sha256 sha;
  std::vector<char> buf(65536);
  for (;;) {
    pollfd p{pty->master.get(), POLLIN, 0};
    ::poll(&p, 1, -1);
    ssize_t n = ::read(pty->master.get(), buf.data(), buf.size());
    if (n > 0) {
      sha.update(buf.data(), static_cast<size_t>(n));
      // Only data counts here. EAGAIN and EINTR go back to poll, while an end of file or any other
      // error ends the run; on Linux the master reports EIO once the slave side is closed.
      r.bytes += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      break;
    }
  }
  (*child)->wait();
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = cpu_seconds() - c0;
  r.sha = sha.hex();
  return r;
}

// A page: events arrive on the pump's thread; the main loop runs on its own thread.
struct Page {
  explicit Page(std::chrono::microseconds per_event_delay = {}) : delay(per_event_delay) {
    // The sink fills the fields that the measuring thread reads, so it changes them under mu. Any
    // event other than output is taken as the end of the session.
    app.set_event_sink([this](std::string_view, std::string_view event, const Json& p) {
      if (event == "fv-pty-output") {
        auto bytes = base64_decode(p["data"].get_ref<const std::string&>());
        std::lock_guard lock(mu);
        sha.update(bytes->data(), bytes->size());
        received += bytes->size();
        if (std::find(bytes->begin(), bytes->end(), echo_byte) != bytes->end()) echoed = true;
      } else {
        std::lock_guard lock(mu);
        exited = true;
      }
      cv.notify_all();
      // The sleep comes after the lock is released: it holds up the thread that delivers events,
      // as a slow page would, but not the thread that waits on cv.
      if (delay.count()) std::this_thread::sleep_for(delay);
    });
    loop = std::thread([this] {
      while (!quit) app.pump(5);
    });
  }
  ~Page() {
    // The host is reset by hand because mu, cv and sha, which the sink uses, are declared after it
    // and would otherwise be destroyed first. The loop keeps pumping until the host is gone, and
    // must be joined before its thread object is destroyed.
    host.reset();
    quit = true;
    loop.join();
  }
  // Declared before host, which is built from it.
  framework::HeadlessApp app{false};
  std::unique_ptr<pty::PtyHost> host = std::make_unique<pty::PtyHost>(app);
  std::chrono::microseconds delay;
  std::thread loop;
  std::atomic<bool> quit{false};
  std::mutex mu;
  std::condition_variable cv;
  Sha256 sha;
  size_t received = 0;
  bool exited = false, echoed = false;
  // Set by session_echo before each key. The throughput runs may find this value in their data
  // too, but they do not read echoed.
  uint8_t echo_byte = 0xff;
};

// Runs the script in a session and waits for its end. flow_peak may be null; otherwise it is
// raised to the highest queue peak seen.
Run session_run(const fs::path& script, std::chrono::microseconds delay, size_t* flow_peak) {
  Run r;
  Page page(delay);
  auto t0 = Clock::now();
  double c0 = cpu_seconds();
  auto id = page.host->spawn({"/", script.string(), 80, 24});
  std::unique_lock lock(page.mu);
  while (!page.exited) {
    // The wait ends at an event or after 20 ms, so the queue is also looked at while no event
    // comes. When flow_stats has no answer, the highest value so far stays.
    page.cv.wait_for(lock, std::chrono::milliseconds(20));
    if (flow_peak)
      if (auto s = page.host->flow_stats(*id)) *flow_peak = std::max(*flow_peak, s->peak);
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = cpu_seconds() - c0;
  // Still under the lock, which is declared after page and so is released before the page is torn
  // down.
  r.bytes = page.received;
  r.sha = page.sha.hex();
  return r;
}

// The terminal panel's way: told that output waits, the page takes until nothing more waits
// (asking for as much as it may, as a pane whose emulator keeps up), and after the end it takes
// what is left.
Run take_run(const fs::path& script) {
  Run r;
  framework::HeadlessApp app{false};
  std::mutex mu;
  std::condition_variable cv;
  bool told = false, exited = false;
  app.set_event_sink([&](std::string_view, std::string_view event, const Json&) {
    std::lock_guard lock(mu);
    (event == "fv-pty-exit" ? exited : told) = true;
    cv.notify_all();
  });
  // Declared after the mutex, the condition and the flags, so it is destroyed before what the sink
  // refers to.
  pty::PtyHost host(app);
  auto t0 = Clock::now();
  double c0 = cpu_seconds();
  auto id = host.spawn({"/", script.string(), 80, 24, pty::OutputWay::Take});
  Sha256 sha;
  for (;;) {
    bool ended;
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return told || exited; });
      // Cleared before taking, so that news arriving during the takes is kept for the next round.
      // The end is copied under the same lock, so the takes after it are known to be the last.
      told = false;
      ended = exited;
    }
    bool more = true;
    while (more) {
      auto answer = host.take(*id, pty::kMaxTakeBytes);
      if (!answer) break;  // all taken after the end: the box has gone
      // The first byte of an answer is a flag and the rest is output: an answer of 1,001 bytes
      // carries 1,000.
      sha.update(answer->data() + 1, answer->size() - 1);
      r.bytes += answer->size() - 1;
      // Flag 1 means that more waits. After the end the loop goes on regardless of the flag until
      // an answer holds nothing but its flag byte, or there is no answer.
      more = (*answer)[0] == 1 || (ended && answer->size() > 1);
    }
    if (ended) break;
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = cpu_seconds() - c0;
  r.sha = sha.hex();
  return r;
}

// Sorts its own copy and takes the value at the rounded-down index, without interpolation: for 300
// samples, 0.95 gives 0.95 * 299 = 284.05, so index 284. The list must not be empty.
double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * (v.size() - 1))];
}

std::vector<double> raw_echo(const fs::path& script, int samples) {
  auto pty = pty::open_pty(24, 80);
  auto child = pty::ShellProcess::start({script.string(), {}, "raw"}, pty->slave_path, "/",
                                        {"PATH=/usr/bin:/bin"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // stty has run
  char buf[256];
  // Drops whatever arrived during startup. The loop ends when read has nothing to give, so it
  // needs a master that does not block.
  while (::read(pty->master.get(), buf, sizeof buf) > 0) {
  }
  std::vector<double> ms;
  for (int i = 0; i < samples; ++i) {
    // Neighbouring samples use different letters, so one echo cannot pass for the next.
    char c = static_cast<char>('a' + i % 26);
    auto t0 = Clock::now();
    (void)::write(pty->master.get(), &c, 1);
    bool got = false;
    // The terminal's own echo is off, so the letter comes back from cat. The time therefore covers
    // the way in, the child's turn and the way out.
    while (!got) {
      pollfd p{pty->master.get(), POLLIN, 0};
      ::poll(&p, 1, 1000);
      ssize_t n = ::read(pty->master.get(), buf, sizeof buf);
      got = n > 0 && std::find(buf, buf + n, c) != buf + n;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Outside the timed span; it lets both sides go idle between keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  (*child)->kill();
  return ms;
}

std::vector<double> session_echo(const fs::path& script, int samples) {
  Page page;
  auto id = page.host->spawn({"/", script.string(), 80, 24});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<double> ms;
  for (int i = 0; i < samples; ++i) {
    char c = static_cast<char>('a' + i % 26);
    {
      // Set before the write, since the echo may arrive before this thread begins to wait.
      std::lock_guard lock(page.mu);
      page.echoed = false;
      page.echo_byte = static_cast<uint8_t>(c);
    }
    auto t0 = Clock::now();
    (void)page.host->write(*id, std::string(1, c));
    std::unique_lock lock(page.mu);
    // The condition is checked first, so an echo that is already here is not missed. One that does
    // not come within a second is recorded as about 1,000 ms instead of stopping the run.
    page.cv.wait_for(lock, std::chrono::seconds(1), [&] { return page.echoed; });
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // Released before the pause, because the sink needs the lock.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  page.host->kill(*id);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = argc > 1 ? std::stoul(argv[1]) : 256;
  fs::path dir = fs::temp_directory_path() / "velmaro-pty-bench";
  fs::create_directories(dir);
  fs::path data = dir / "data.bin";
  {
    // The fixed seed gives the same bytes in each run. Random bytes include newlines and control
    // codes, so a terminal that altered any of them would show in the hash.
    std::mt19937_64 rng(42);
    std::ofstream out(data, std::ios::binary);
    std::vector<uint64_t> block(8192);
    // A block is 8,192 words of 8 bytes, or 64 KiB, so each MiB takes 16 blocks and the file has
    // exactly the size asked for.
    for (size_t done = 0; done < mib << 20; done += block.size() * 8) {
      for (auto& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
    }
  }
  std::string file_sha;
  {
    Sha256 sha;
    std::ifstream in(data, std::ios::binary);
    std::vector<char> buf(1 << 20);
    // A last short read fails but still has a count, so its bytes are hashed before the loop ends.
    while (in.read(buf.data(), buf.size()) || in.gcount())
      sha.update(buf.data(), static_cast<size_t>(in.gcount()));
    file_sha = sha.hex();
  }
  // Raw mode stops the terminal from turning newlines into CR LF, which would change both size and
  // hash. With exec, cat takes the place of the shell, so the session ends when cat does.
  fs::path cat = write_script(dir, "cat-raw", "stty raw -echo\nexec cat '" + data.string() + "'\n");
  // Without a file name, cat sends its input back, which makes it the echo for the latency runs.
  fs::path echo = write_script(dir, "echo-raw", "stty raw -echo\nexec cat\n");

  if (argc > 2) {
    std::string way = argv[2];
    for (int round = 0; round < 3; ++round) {
      // Any word other than "raw" or "events" runs the take way.
      Run r = way == "raw"      ? raw_run(cat)
              : way == "events" ? session_run(cat, {}, nullptr)
                                : take_run(cat);
      std::printf("%s: %.1f MB/s, cpu %.2f s, sha %s\n", way.c_str(), r.bytes / r.seconds / 1e6,
                  r.cpu, r.sha == file_sha ? "ok" : "MISMATCH");
    }
    fs::remove_all(dir);
    return 0;
  }

  // Alternating rounds, so a busy machine weighs on both sides alike; medians are reported.
  struct Way {
    const char* name;
    std::vector<double> mbs, cpu, ratios;
    bool ok = true;
    size_t bytes = 0;
  };
  Way raw{"raw pty"}, events{"events"}, taken{"taken"};
  for (int round = 0; round < 3; ++round) {
    Run r = raw_run(cat);
    raw.ok = raw.ok && r.sha == file_sha;
    raw.mbs.push_back(r.bytes / r.seconds / 1e6);
    raw.cpu.push_back(r.cpu);
    for (Way* w : {&events, &taken}) {
      Run s = w == &events ? session_run(cat, {}, nullptr) : take_run(cat);
      // One wrong hash in any round keeps ok false to the end.
      w->ok = w->ok && s.sha == file_sha;
      w->bytes = s.bytes;
      w->mbs.push_back(s.bytes / s.seconds / 1e6);
      w->cpu.push_back(s.cpu);
      // Each ratio uses the raw run of the same round, and the report gives the median of these
      // ratios. The CPU figure is instead a ratio of two medians.
      w->ratios.push_back(w->mbs.back() / raw.mbs.back());
    }
  }
  std::printf("raw pty: %.1f MB/s (sha %s), cpu %.2f s (median of 3 rounds)\n",
              percentile(raw.mbs, 0.5), raw.ok ? "ok" : "MISMATCH", percentile(raw.cpu, 0.5));
  for (Way* w : {&events, &taken}) {
    std::printf(
        "throughput, %s: %.1f MB/s (%zu bytes, sha %s) -> %.2f of raw (goal >= 0.8);"
        " cpu time of this process %.2f s -> %.2fx raw\n",
        w->name, percentile(w->mbs, 0.5), w->bytes, w->ok ? "ok" : "MISMATCH",
        percentile(w->ratios, 0.5), percentile(w->cpu, 0.5),
        percentile(w->cpu, 0.5) / percentile(raw.cpu, 0.5));
  }

  // A slow page: 2 ms per event of up to 64 KiB (about 30 MB/s).
  fs::path small = dir / "small.bin";
  fs::copy_file(data, small, fs::copy_options::overwrite_existing);
  // At most 64 MiB, to keep the slow run short: in full events of 64 KiB that is 1,024 events, or
  // about 2 s of sleeping.
  fs::resize_file(small, std::min<size_t>(mib, 64) << 20);
  fs::path cat_small =
      write_script(dir, "cat-small", "stty raw -echo\nexec cat '" + small.string() + "'\n");
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak RSS count
  // Read after the reset and before the session, so that the peak read below can be set against
  // it. Without the reset, the peak of the throughput rounds would count too.
  long rss_before = status_kib("VmRSS:");
  size_t flow_peak = 0;
  Run slow = session_run(cat_small, std::chrono::microseconds(2000), &flow_peak);
  long hwm = status_kib("VmHWM:");
  std::printf(
      "slow page: %zu bytes in %.1f s; queued output peaked at %.1f MiB (watermark 8);"
      " peak RSS %ld KiB above the %ld KiB before\n",
      slow.bytes, slow.seconds, flow_peak / 1048576.0, hwm - rss_before, rss_before);

  auto raw_ms = raw_echo(echo, 300);
  auto ses_ms = session_echo(echo, 300);
  std::printf(
      "echo latency: session p50 %.2f ms p95 %.2f ms vs raw pty p50 %.2f ms p95 %.2f ms"
      " -> +%.2f / +%.2f ms (goal <= +5 ms)\n",
      percentile(ses_ms, 0.5), percentile(ses_ms, 0.95), percentile(raw_ms, 0.5),
      percentile(raw_ms, 0.95), percentile(ses_ms, 0.5) - percentile(raw_ms, 0.5),
      percentile(ses_ms, 0.95) - percentile(raw_ms, 0.95));
  fs::remove_all(dir);
  // Only the hashes of the throughput rounds decide the exit code; the speed and latency goals are
  // just printed.
  return raw.ok && events.ok && taken.ok ? 0 : 1;
}

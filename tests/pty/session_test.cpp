// Terminal sessions on real pseudo terminals with real bash and sh.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "common/base64.h"
#include "framework/headless.h"
#include "platform/paths.h"
#include "pty/output_pump.h"
#include "pty/pty.h"

using namespace velmaro;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool process_exists(pid_t pid) {
  return fs::exists("/proc/" + std::to_string(pid));
}

fs::path fresh_dir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

fs::path script(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path p = dir / name;
  std::ofstream(p) << "#!/bin/sh\n" << body;
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// A shell that prints `size` pseudo-random bytes from a file as they are (the terminal in raw
// mode hands them over unchanged) and exits with 0; `data` gets the bytes.
fs::path cat_file_shell(const std::string& name, size_t size, uint32_t seed, std::string* data) {
  fs::path dir = fresh_dir(name);
  data->assign(size, '\0');
  uint32_t x = seed;
  for (char& c : *data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  std::ofstream(dir / "data.bin", std::ios::binary) << *data;
  return script(dir, "cat-file",
                "stty -opost -echo\ncat '" + (dir / "data.bin").string() + "'\nexit 0\n");
}

// A headless application whose main loop runs on its own thread (it can be paused, as a busy
// page would be), a host, and every event it emitted.
class Terminal : public ::testing::Test {
 protected:
  struct Exit {
    std::string id;
    Json code;
    size_t output_before;  // bytes of this session's output emitted before the exit
  };

  void SetUp() override {
    // A login shell runs the user's startup files, which may do anything (wait on a lock for a
    // minute, print, change the prompt): the shells here start in an empty home of their own.
    home = fresh_dir("velmaro-pty-home-" + std::to_string(::getpid()));
    ::setenv("HOME", home.c_str(), 1);
    app.set_event_sink([this](std::string_view, std::string_view event, const Json& p) {
      std::lock_guard lock(mu);
      std::string id = p["id"];
      if (event == "fv-pty-output") {
        auto bytes = base64_decode(p["data"].get<std::string>());
        received[id] += bytes->size();
        if (keep_output) output[id].append(bytes->begin(), bytes->end());
      } else if (event == "fv-pty-exit") {
        exits.push_back({id, p["code"], received[id]});
      }
      cv.notify_all();
    });
    main_loop = std::thread([this] {
      while (!quit) {
        if (main_loop_runs)
          app.pump(5);
        else
          std::this_thread::sleep_for(5ms);
      }
    });
    host = std::make_unique<pty::PtyHost>(app);
  }

  void TearDown() override {
    host.reset();
    quit = true;
    main_loop.join();
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  std::string spawn(std::optional<std::string> shell, uint16_t cols = 80, uint16_t rows = 24,
                    std::optional<std::string> cwd = std::nullopt) {
    auto id = host->spawn({cwd, shell, cols, rows});
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : "";
  }

  void type(const std::string& id, const std::string& text) {
    auto done = host->write(id, text);
    EXPECT_TRUE(done.ok()) << done.error();
  }

  // Waits until the session's output from `from` on matches `re`; the text after `from`.
  std::string wait_output(const std::string& id, const std::string& re, size_t from = 0) {
    std::regex pattern(re);
    std::unique_lock lock(mu);
    bool found = cv.wait_for(lock, 60s, [&] {
      std::string& out = output[id];
      return out.size() >= from && std::regex_search(out.begin() + from, out.end(), pattern);
    });
    EXPECT_TRUE(found) << "no /" << re << "/ in: " << output[id].substr(from);
    return output[id].substr(std::min(from, output[id].size()));
  }

  size_t output_size(const std::string& id) {
    std::lock_guard lock(mu);
    return output[id].size();
  }

  std::optional<Exit> wait_exit(const std::string& id, std::chrono::seconds limit = 60s) {
    std::unique_lock lock(mu);
    std::optional<Exit> found;
    cv.wait_for(lock, limit, [&] {
      for (auto& e : exits)
        if (e.id == id) found = e;
      return found.has_value();
    });
    return found;
  }

  fs::path home;
  framework::HeadlessApp app{false};
  std::unique_ptr<pty::PtyHost> host;
  std::thread main_loop;
  std::atomic<bool> quit{false}, main_loop_runs{true}, keep_output{true};
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, std::string> output;
  std::map<std::string, size_t> received;
  std::vector<Exit> exits;
};

class EachShell : public Terminal, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(EachShell, RunsCommandsTakesUtf8AndReportsTheExitCode) {
  std::string id = spawn(GetParam());
  pid_t pid = host->shell_pid(id).value_or(-1);
  auto list = host->list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].shell, GetParam());

  type(id, "echo $((6*7))\r");
  size_t mark = wait_output(id, "42\r\n").size();
  // The shell receives the UTF-8 bytes of 中 unchanged.
  type(id, "echo ");
  type(id, "中");
  type(id, " | od -An -tx1\r");
  wait_output(id, "e4 b8 ad 0a", mark);

  type(id, "exit 3\r");
  auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, Json(3));
  EXPECT_FALSE(process_exists(pid)) << "the shell was not reaped";
  EXPECT_TRUE(host->list().empty());
  EXPECT_EQ(host->write(id, "x").error(), "终端会话不存在：" + id);
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShell, ::testing::Values("bash", "sh"));

TEST_F(Terminal, SizesAreClampedAndResizesReachTheShell) {
  std::string id = spawn("sh", 0, 1);
  type(id, "stty size\r");
  size_t mark = wait_output(id, "[^0-9]2 2\r\n").size();

  ASSERT_TRUE(host->resize(id, 100, 40).ok());
  type(id, "stty size\r");
  mark += wait_output(id, "[^0-9]40 100\r\n", mark).size();

  ASSERT_TRUE(host->resize(id, 1, 0).ok());
  type(id, "stty size\r");
  wait_output(id, "[^0-9]2 2\r\n", mark);

  EXPECT_EQ(host->resize("pty-0-99", 10, 10).error(), "终端会话不存在：pty-0-99");
}

TEST_F(Terminal, EnvironmentAndWorkingFolder) {
  fs::path dir = fresh_dir("velmaro-pty-cwd");
  std::string id = spawn("sh", 80, 24, dir.string());
  type(id, "echo \"[$TERM|$COLORTERM|$(pwd -P)]\"\r");
  wait_output(id, "\\[xterm-256color\\|truecolor\\|" + fs::canonical(dir).string() + "\\]");

  // A folder that is a file, or missing, is no error: the shell starts at home.
  auto user_home = platform::home_dir();
  std::string expected = user_home && fs::is_directory(*user_home)
                             ? fs::canonical(*user_home).string()
                             : fs::canonical(platform::temp_dir()).string();
  for (std::string cwd : {(dir / "missing").string(), script(dir, "file", "").string()}) {
    std::string other = spawn("sh", 80, 24, cwd);
    type(other, "echo \"[$(pwd -P)]\"\r");
    wait_output(other, "\\[" + expected + "\\]");
  }
}

TEST_F(Terminal, TheShellGetsOnlyItsTerminalAndDefaultSignals) {
  fs::path dir = fresh_dir("velmaro-pty-clean");
  fs::path check = script(dir, "Check Shell",
                          "grep -E '^Sig(Blk|Ign)' /proc/self/status\n"
                          "tty\n"
                          "exec ls -1 /proc/self/fd\n");
  // What this thread blocks and what the process ignores must not reach the shell.
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old);
  auto old_usr2 = std::signal(SIGUSR2, SIG_IGN);
  std::string id = spawn(check.string());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  std::signal(SIGUSR2, old_usr2);

  EXPECT_EQ(host->list().at(0).shell, "Check Shell");
  // Every descriptor this process holds on terminals, shells and wake-ups is close-on-exec.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = fs::read_symlink(entry.path(), ec).string();
    if (target == "/dev/ptmx" || target.find("eventfd") != std::string::npos ||
        target.find("pidfd") != std::string::npos) {
      int fd = std::stoi(entry.path().filename().string());
      EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
    }
  }

  auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, Json(0));
  std::lock_guard lock(mu);
  const std::string& out = output[id];
  EXPECT_NE(out.find("SigBlk:\t0000000000000000\r\n"), std::string::npos) << out;
  // Only the C library's two internal signals may stay ignored: it keeps them so in every
  // posix_spawn child, and programs cannot use them.
  std::smatch ign;
  ASSERT_TRUE(std::regex_search(out, ign, std::regex("SigIgn:\t([0-9a-f]+)"))) << out;
  EXPECT_EQ(std::stoull(ign[1], nullptr, 16) & ~0x180000000ull, 0u) << out;
  EXPECT_NE(out.find("/dev/pts/"), std::string::npos) << out;  // its controlling terminal
  // ls's own listing is descriptor 3; the shell passed on 0, 1 and 2 only.
  EXPECT_TRUE(out.ends_with("\n0\r\n1\r\n2\r\n3\r\n")) << out;
}

TEST_F(Terminal, AShellThatExitsEndsTheSessionThoughAJobKeepsTheTerminal) {
  fs::path dir = fresh_dir("velmaro-pty-bg");
  // The last job goes on writing after the shell has gone.
  const std::pair<const char*, const char*> cases[] = {
      {"bash", "nohup sleep 300"}, {"sh", "sleep 300"}, {"sh", "(sleep 0.5; exec yes)"}};
  for (auto [shell, job] : cases) {
    SCOPED_TRACE(job);
    std::string id = spawn(shell, 80, 24, dir.string());
    pid_t pid = host->shell_pid(id).value_or(-1);
    type(id, std::string(job) + " & echo \"BG=$!.\"\r");
    std::smatch m;
    std::string out = wait_output(id, "BG=[0-9]+\\.");
    ASSERT_TRUE(std::regex_search(out, m, std::regex("BG=([0-9]+)\\.")));
    pid_t job_pid = std::stoi(m[1]);
    type(id, "exit\r");
    auto exit = wait_exit(id);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, Json(0));
    EXPECT_FALSE(process_exists(pid));
    ::kill(job_pid, SIGKILL);
  }
}

TEST_F(Terminal, KillEndsTheSessionWithoutCodeAndReapsTheShell) {
  std::string id = spawn("sh");
  pid_t pid = host->shell_pid(id).value_or(-1);
  // A background job holds the terminal open: the reader must still be woken.
  type(id, "sleep 300 & echo \"BG=$!.\"\r");
  std::smatch m;
  std::string out = wait_output(id, "BG=[0-9]+\\.");
  ASSERT_TRUE(std::regex_search(out, m, std::regex("BG=([0-9]+)\\.")));
  pid_t job_pid = std::stoi(m[1]);

  host->kill(id);
  EXPECT_TRUE(host->list().empty());
  auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->code.is_null());
  EXPECT_FALSE(process_exists(pid)) << "the shell was not reaped";
  host->kill(id);  // a second kill is no error
  EXPECT_EQ(host->write(id, "x").error(), "终端会话不存在：" + id);
  ::kill(job_pid, SIGKILL);
}

TEST_F(Terminal, KillAllEndsEverySession) {
  EXPECT_EQ(host->kill_all(), 0u);
  std::vector<std::string> ids = {spawn("sh"), spawn("bash"), spawn("sh")};
  ASSERT_EQ(host->list().size(), 3u);
  EXPECT_EQ(host->kill_all(), 3u);
  EXPECT_TRUE(host->list().empty());
  for (const auto& id : ids) {
    auto exit = wait_exit(id);
    ASSERT_TRUE(exit) << id;
    EXPECT_TRUE(exit->code.is_null());
  }
}

TEST_F(Terminal, AShellEndedByASignalHasNoCode) {
  std::string id = spawn("sh");
  pid_t pid = host->shell_pid(id).value_or(-1);
  type(id, "kill -9 $$\r");
  auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->code.is_null());
  EXPECT_FALSE(process_exists(pid));
}

TEST_F(Terminal, TheExitFollowsTheLastOutput) {
  std::string id = spawn("sh");
  type(id, "seq 1 30000; exit 0\r");
  auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  std::lock_guard lock(mu);
  EXPECT_EQ(exit->output_before, output[id].size());
  EXPECT_NE(output[id].find("\r\n30000\r\n"), std::string::npos);
}

TEST_F(Terminal, AFloodWaitsForThePageAtTheWatermark) {
  keep_output = false;
  main_loop_runs = false;  // the page is busy: nothing it was sent counts as delivered
  const size_t high = size_t{1} << 20;
  host = std::make_unique<pty::PtyHost>(app, pty::PtyLimits{high, high});
  std::string id = spawn("sh");
  type(id, "yes\r");
  auto deadline = std::chrono::steady_clock::now() + 60s;
  size_t queued = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    queued = host->flow_stats(id)->queued;
    if (queued + 8192 > high) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GT(queued + 8192, high) << "the flood never reached the watermark";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(host->flow_stats(id)->queued, queued) << "the reader went on reading";

  // Once the page takes its events, the shell runs on, and still never passes the watermark.
  size_t before = [&] {
    std::lock_guard lock(mu);
    return received[id];
  }();
  main_loop_runs = true;
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, 60s, [&] { return received[id] > before + 4 * high; }));
  }
  EXPECT_LE(host->flow_stats(id)->peak, high);
  host->kill(id);
  ASSERT_TRUE(wait_exit(id));
}

TEST_F(Terminal, StartFailuresNameTheStep) {
  fs::path dir = fresh_dir("velmaro-pty-fail");
  fs::path not_runnable = dir / "NoExec";
  std::ofstream(not_runnable) << "#!/bin/sh\n";
  auto id = host->spawn({std::nullopt, not_runnable.string(), 80, 24});
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error(), "启动 NoExec 失败：Permission denied (os error 13)");
  EXPECT_TRUE(host->list().empty());
}

TEST_F(Terminal, IdsCountUpWithinTheProcess) {
  std::string a = spawn("sh"), b = spawn("sh");
  std::smatch ma, mb;
  std::regex form("^pty-([0-9]+)-([0-9]+)$");
  ASSERT_TRUE(std::regex_match(a, ma, form)) << a;
  ASSERT_TRUE(std::regex_match(b, mb, form)) << b;
  EXPECT_EQ(std::stoull(mb[2]), std::stoull(ma[2]) + 1);
  EXPECT_LE(std::stoull(ma[1]), std::stoull(mb[1]));
}

// The page pauses a session whose emulator has fallen behind: the reader stops at once, only
// what was already on its way still arrives, and after the resume nothing is lost.
TEST_F(Terminal, APausedSessionStopsReadingAndLosesNothing) {
  std::string data;
  fs::path shell = cat_file_shell("velmaro-pty-pause", size_t{32} << 20, 2463534242u, &data);

  std::atomic<bool> paused{false};
  size_t received_at_pause = 0, in_flight = 0;
  std::string id;
  std::mutex id_mu;
  app.set_event_sink([&](std::string_view, std::string_view event, const Json& p) {
    std::lock_guard lock(mu);
    std::string sid = p["id"];
    if (event == "fv-pty-output") {
      auto bytes = base64_decode(p["data"].get<std::string>());
      received[sid] += bytes->size();
      output[sid].append(bytes->begin(), bytes->end());
      std::lock_guard idl(id_mu);
      if (!paused && sid == id) {
        ASSERT_TRUE(host->pause(id, true).ok());
        received_at_pause = received[sid];
        in_flight = host->flow_stats(id)->queued;
        paused = true;
      }
    } else {
      exits.push_back({sid, p["code"], received[sid]});
    }
    cv.notify_all();
  });
  {
    std::lock_guard idl(id_mu);
    id = spawn(shell.string());
  }
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!(paused && host->flow_stats(id)->queued == 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(paused);
  std::this_thread::sleep_for(300ms);  // a reader that went on would show here
  {
    std::lock_guard lock(mu);
    EXPECT_LE(received[id], received_at_pause + in_flight + pty::kReadBurst);
    EXPECT_LT(received[id], data.size());
  }
  EXPECT_EQ(host->flow_stats(id)->queued, 0u);

  ASSERT_TRUE(host->pause(id, false).ok());
  auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, Json(0));
  std::lock_guard lock(mu);
  EXPECT_TRUE(output[id] == data) << output[id].size() << " of " << data.size() << " bytes";
}

TEST_F(Terminal, APausedSessionTakesInputAndCanBeKilled) {
  std::string id = spawn("sh");
  pid_t pid = host->shell_pid(id).value_or(-1);
  EXPECT_EQ(host->pause("pty-0-0", true).error(), "终端会话不存在：pty-0-0");
  ASSERT_TRUE(host->pause(id, true).ok());
  type(id, "yes\r");
  EXPECT_TRUE(host->resize(id, 100, 30).ok());
  host->kill(id);
  auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->code.is_null());
  EXPECT_FALSE(process_exists(pid)) << "the shell was not reaped";
}

// The panel's way: the page takes raw bytes when told that output waits. A page that does not
// take holds the reader at the small watermark; once it takes, everything arrives unchanged,
// with a notice only when the page had emptied the box, and the end after the last byte.
TEST_F(Terminal, TakenOutputWaitsForThePageAndArrivesWhole) {
  std::string data;
  fs::path shell = cat_file_shell("velmaro-pty-take", size_t{32} << 20, 88172645u, &data);
  const size_t high = size_t{1} << 20;
  host = std::make_unique<pty::PtyHost>(app, pty::PtyLimits{size_t{8} << 20, high, high});

  size_t notices = 0;
  app.set_event_sink([&](std::string_view, std::string_view event, const Json& p) {
    std::lock_guard lock(mu);
    if (event == "fv-pty-waiting") ++notices;
    if (event == "fv-pty-exit") exits.push_back({p["id"], p["code"], 0});
    EXPECT_NE(event, "fv-pty-output");
    cv.notify_all();
  });
  auto id = host->spawn({std::nullopt, shell.string(), 80, 24, pty::OutputWay::Take});
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(host->take("pty-0-0").error(), "终端会话不存在：pty-0-0");

  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (host->flow_stats(*id)->queued + 8192 <= high &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  size_t queued = host->flow_stats(*id)->queued;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(host->flow_stats(*id)->queued, queued) << "the reader went on reading";
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(notices, 1u);
  }

  // The page: takes while told that more waits, else waits for a notice or the end.
  std::string got;
  size_t takes = 0, seen = 0;
  for (;;) {
    auto answer = host->take(*id, 100000);
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_GE(answer->size(), 1u);
    EXPECT_LE(answer->size(), 100001u);
    got.append(answer->begin() + 1, answer->end());
    ++takes;
    if ((*answer)[0] == 1) continue;
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return notices > seen || !exits.empty(); }));
    seen = notices;
    if (!exits.empty()) break;
  }
  // Everything read before the end waits in the box: one take after the end drains it.
  for (;;) {
    auto answer = host->take(*id);
    if (!answer.ok()) {
      EXPECT_EQ(answer.error(), "终端会话不存在：" + *id);
      break;
    }
    got.append(answer->begin() + 1, answer->end());
  }
  EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
  std::lock_guard lock(mu);
  EXPECT_EQ(exits.at(0).code, Json(0));
  EXPECT_LT(notices, takes) << "a notice per take: the page was told of bytes it had asked for";
}

TEST_F(Terminal, KillingATakenSessionDropsItsOutput) {
  auto id = host->spawn({std::nullopt, "sh", 80, 24, pty::OutputWay::Take});
  ASSERT_TRUE(id.ok()) << id.error();
  type(*id, "yes\r");
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (host->flow_stats(*id)->queued == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  host->kill(*id);
  EXPECT_EQ(host->take(*id).error(), "终端会话不存在：" + *id);
  auto exit = wait_exit(*id);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->code.is_null());
}

// Ctrl+C in a flood: the terminal drops the output it holds, and the output that waits to be
// taken goes with it, unless the terminal keeps its output (noflsh). The next prompt arrives.
TEST_F(Terminal, AnInterruptDropsTheOutputThatWaitsToBeTakenAsTheTerminalDoes) {
  const size_t high = size_t{1} << 20;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "noflsh" : "default");
    auto id = host->spawn({std::nullopt, "sh", 80, 24, pty::OutputWay::Take});
    ASSERT_TRUE(id.ok()) << id.error();
    type(*id, std::string(keep ? "stty noflsh; " : "") + "yes\r");
    auto full = [&] { return host->flow_stats(*id)->queued + pty::kReadChunk > high; };
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!full() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(full()) << "the box never filled";

    type(*id, "\x03");
    // Nothing is taken until the box has gone (a page's take can come first, and get it).
    deadline = std::chrono::steady_clock::now() + 60s;
    while (!keep && host->flow_stats(*id)->queued >= high / 2 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    type(*id, "echo END-$((6*7))\r");
    std::string got;
    deadline = std::chrono::steady_clock::now() + 60s;
    while (got.find("END-42") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      auto answer = host->take(*id, pty::kMaxTakeBytes);
      ASSERT_TRUE(answer.ok()) << answer.error();
      got.append(answer->begin() + 1, answer->end());
      if (answer->size() == 1) std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(got.find("END-42"), std::string::npos) << got.substr(got.size() - 200);
    if (keep)
      EXPECT_GE(got.size(), high - pty::kReadChunk) << "the box was dropped";
    else
      EXPECT_LT(got.size(), high / 2) << "the box was not dropped";
    host->kill(*id);
  }
}

// A taken session's output goes only to the page that spawned it: once that page is gone, its
// sessions end and their output goes, also that of a session that ended untaken; the sessions
// of other windows go on.
TEST_F(Terminal, AWindowsTakenSessionsGoWithItsPage) {
  fs::path dir = fresh_dir("velmaro-pty-window");
  fs::path say = script(dir, "say", "echo left-untaken\nexit 3\n");
  auto spawn_in = [&](const std::string& window, const std::string& shell) {
    pty::SpawnRequest req{std::nullopt, shell, 80, 24, pty::OutputWay::Take, window};
    auto id = host->spawn(req);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : std::string();
  };
  std::string ended = spawn_in("fileviewer", say.string());
  std::string live = spawn_in("fileviewer", "sh");
  std::string other = spawn_in("other", "sh");
  pid_t pid = host->shell_pid(live).value_or(-1);
  ASSERT_TRUE(wait_exit(ended));

  EXPECT_EQ(host->close_window(""), 0u);
  EXPECT_EQ(host->close_window("fileviewer"), 2u);
  for (const auto& id : {ended, live}) EXPECT_EQ(host->take(id).error(), "终端会话不存在：" + id);
  auto exit = wait_exit(live);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->code.is_null());
  EXPECT_FALSE(process_exists(pid)) << "the shell was not reaped";

  type(other, "echo still-$((1+1))\r");  // the echo of the typing does not match
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (got.find("still-2\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    auto answer = host->take(other);
    ASSERT_TRUE(answer.ok()) << answer.error();
    got.append(answer->begin() + 1, answer->end());
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(got.find("still-2\r\n"), std::string::npos) << got;
  EXPECT_EQ(host->close_window("fileviewer"), 0u);
}

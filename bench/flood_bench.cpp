// Floods, each in a child process of its own so its peak memory (ru_maxrss) is its own:
//  - a terminal running `yes` while the page has stopped taking events;
//  - an engine that prints a megabyte of `info` lines per second that nobody asks for;
//  - a page that sends 10,000 commands without waiting for any answer;
//  - a 200 MiB argument to a command;
//  - 1,000 events a second to the pages.
//
//   bench_flood [seconds per flood, default 10]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/headless.h"
#include "shell/desktop_log.h"
#include "shell/dispatcher.h"
#include "shell/state.h"

using namespace velmaro;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

int g_seconds = 10;
fs::path g_dir;

// Calls a command as a page does: the answer arrives later through `done`.
void send(framework::HeadlessApp& app, const std::string& name, const std::string& json,
          std::function<void(Answer)> done) {
  auto payload = Payload::parse(json);
  if (!payload) return done(Answer::fail("invalid args"));
  shell::Request req{name, std::move(*payload), app.get_window("main"), std::move(done)};
  if (!shell::invoke_handler(app, std::move(req))) std::puts("unknown command");
}

Answer call(framework::HeadlessApp& app, const std::string& name, const std::string& json) {
  std::optional<Answer> out;
  std::mutex mu;
  send(app, name, json, [&](Answer a) {
    std::lock_guard lock(mu);
    out = std::move(a);
  });
  for (;;) {
    {
      std::lock_guard lock(mu);
      if (out) return *out;
    }
    app.pump(5);
  }
}

void pump_for(framework::HeadlessApp& app, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) app.pump(5);
}

std::string quoted(const std::string& s) {
  return dump_json(Json(s));
}

// A terminal running `yes`; the page takes the first event, then stops (its sink blocks).
void yes_flood(framework::HeadlessApp& app) {
  std::atomic<size_t> events{0};
  app.set_event_sink([&](std::string_view, std::string_view, const Json&) {
    if (++events > 1)
      while (true) std::this_thread::sleep_for(std::chrono::hours(1));
  });
  Answer id = call(app, "fv_pty_spawn", R"({"cwd":"/","shell":"/bin/sh","cols":80,"rows":24})");
  if (!id.ok()) return (void)std::printf("spawn failed: %s\n", id.error.c_str());
  call(app, "fv_pty_write", R"({"id":)" + dump_json(id.json) + R"(,"data":"yes\n"})");
  std::this_thread::sleep_for(std::chrono::seconds(g_seconds));
  std::printf("events taken before the page stopped: %zu; ", events.load());
  std::fflush(stdout);
  ::_exit(0);  // the sink never returns; nothing to wind down
}

// A stand-in engine installed where stockfish goes: it answers the handshake, then prints 1 MiB
// of info lines a second that nobody asks for.
void engine_flood(framework::HeadlessApp& app) {
  app.set_event_sink([](std::string_view, std::string_view, const Json&) {});
  fs::path folder = g_dir / "appdata/Velmaro/engines/stockfish/Linux";
  fs::create_directories(folder);
  fs::path script = folder / "stockfish";
  std::ofstream(script) << "#!/bin/sh\n"
                           "while read cmd; do case \"$cmd\" in uci) echo uciok;; "
                           "isready) echo readyok; break;; esac; done\n"
                           "line='info depth 20 seldepth 30 multipv 1 score cp 35 nodes 123456 "
                           "nps 1000000 tbhits 0 time 1234 pv e2e4 e7e5 g1f3 b8c6 f1b5 a7a6'\n"
                           "while :; do i=0; while [ $i -lt 9000 ]; do echo \"$line\"; "
                           "i=$((i+1)); done; sleep 1; done\n";
  fs::permissions(script, fs::perms::owner_all);
  Answer a = call(app, "engine_start", R"({"sessionId":"flood","engineType":"stockfish"})");
  std::printf("engine_start: %s; ", a.ok() ? "ok" : a.error.c_str());
  pump_for(app, g_seconds);
  call(app, "engine_stop", R"({"sessionId":"flood"})");
}

// 10,000 commands sent at once, then every answer awaited.
void command_flood(framework::HeadlessApp& app) {
  app.set_event_sink([](std::string_view, std::string_view, const Json&) {});
  fs::path file = g_dir / "small.txt";
  std::ofstream(file) << "small file\n";
  std::atomic<int> answered{0}, failed{0};
  auto t0 = Clock::now();
  for (int i = 0; i < 10000; ++i)
    send(app, "fv_read_file", R"({"path":)" + quoted(file.string()) + "}", [&](Answer a) {
      failed += !a.ok();
      ++answered;
    });
  while (answered < 10000) app.pump(5);
  std::printf("10000 answers (%d failed) in %.2f s; ", failed.load(),
              std::chrono::duration<double>(Clock::now() - t0).count());
}

// One 200 MiB text argument.
void big_argument(framework::HeadlessApp& app) {
  app.set_event_sink([](std::string_view, std::string_view, const Json&) {});
  std::string json =
      R"({"path":)" + quoted((g_dir / "big.txt").string()) + R"(,"encoding":"utf-8","content":")";
  json.append(200u << 20, 'a');
  json += "\"}";
  std::string error;
  auto payload = Payload::parse(json, &error);
  json = std::string();  // the page's text is gone once parsed
  if (!payload) return (void)std::printf("refused: %s; ", error.c_str());
  std::optional<Answer> out;
  shell::Request req{"fv_write_file", std::move(*payload), app.get_window("main"),
                     [&](Answer a) { out = std::move(a); }};
  shell::invoke_handler(app, std::move(req));
  while (!out) app.pump(5);
  std::printf("fv_write_file: %s; ", out->ok() ? "saved" : out->error.c_str());
  fs::remove(g_dir / "big.txt");
}

// 1,000 events a second to the pages for the whole time.
void event_flood(framework::HeadlessApp& app) {
  std::atomic<size_t> seen{0};
  app.set_event_sink([&](std::string_view, std::string_view, const Json&) { ++seen; });
  auto end = Clock::now() + std::chrono::seconds(g_seconds);
  size_t sent = 0;
  while (Clock::now() < end) {
    for (int i = 0; i < 10; ++i, ++sent)
      app.emit("page-event", Json{{"n", sent}, {"text", "an event a page sends"}});
    app.pump(10);
  }
  std::printf("%zu events sent, %zu delivered; ", sent, seen.load());
}

void run(const char* name, void (*flood)(framework::HeadlessApp&)) {
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("LOCALAPPDATA", (g_dir / "appdata").c_str(), 1);
    shell::setup_logging();
    framework::HeadlessApp app;
    shell::install_managed_state(app);
    std::printf("%-14s ", name);
    flood(app);
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  std::printf("peak RSS %.1f MiB%s\n", ru.ru_maxrss / 1024.0,
              WIFSIGNALED(status) ? " (died by a signal)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_seconds = std::atoi(argv[1]);
  g_dir = fs::temp_directory_path() / ("velmaro-flood-" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  run("terminal yes", yes_flood);
  run("engine info", engine_flood);
  run("10k commands", command_flood);
  run("200 MiB arg", big_argument);
  run("1k events/s", event_flood);
  fs::remove_all(g_dir);
}

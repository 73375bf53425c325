// Dispatch of a small synchronous command against parsing and serialising the same JSON with the
// JSON library alone, and the desktop log's append against a plain write(2) of the same lines.
// Run with scripts in bench/ (bench/run-foundation.sh prints the ratios).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "common/args.h"
#include "framework/headless.h"
#include "shell/desktop_log.h"
#include "shell/dispatcher.h"

using namespace velmaro;

namespace {

const std::string kPayload =
    R"({"path":"/home/user/project/src/main.ts","staged":false,"file":null})";

void BM_JsonAlone(benchmark::State& state) {
  for (auto _ : state) {
    Json j = Json::parse(kPayload);
    std::string out = dump_json(Json(j["path"].get<std::string>().size() > 0));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_JsonAlone);

// A command shaped like fv_git_diff whose handler does no work of its own, so the figure is the
// dispatcher's: routing by name, argument reading, the answer's serialisation. It runs on the
// calling thread, as a main-thread command does when nothing is queued.
const shell::Command kEcho{"fv_git_diff", shell::Mode::MainThread, [](shell::Call& c) {
                             auto path = c.args.text("path");
                             auto file = c.args.opt_text("file");
                             bool staged = c.args.boolean("staged");
                             if (!c.args.ok()) return c.args.failure();
                             return Answer::value(!path.empty() && !file && !staged);
                           }};

void BM_DispatchSync(benchmark::State& state) {
  framework::HeadlessApp app;
  std::string out;
  for (auto _ : state) {
    auto payload = Payload::parse(kPayload);
    benchmark::DoNotOptimize(shell::find_command("fv_git_diff"));
    shell::Request req{"fv_git_diff", std::move(*payload), nullptr,
                       [&](Answer a) { out = dump_json(a.json); }};
    shell::dispatch(kEcho, app, std::move(req));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DispatchSync);

std::filesystem::path bench_dir() {
  auto d = std::filesystem::temp_directory_path() / "velmaro-bench-log";
  std::filesystem::create_directories(d);
  return d;
}

const std::string kMessage = "[gateway-probe] status ok port=3001 pid=4242 version=1.2.3";

void BM_PlainWrite(benchmark::State& state) {
  auto file = bench_dir() / "plain.log";
  std::filesystem::remove(file);
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  std::string line =
      shell::format_log_line("2026-12-14 12:00:00.000", "INFO", "quorvel_lib", kMessage);
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
  ::close(fd);
}
BENCHMARK(BM_PlainWrite);

void BM_DesktopLogAppend(benchmark::State& state) {
  auto file = bench_dir() / "desktop.log";
  std::filesystem::remove(file);
  shell::DesktopLogFile log([&] { return std::optional(file.string()); });
  for (auto _ : state) log.append("INFO", "quorvel_lib", kMessage);
}
BENCHMARK(BM_DesktopLogAppend);

}  // namespace

BENCHMARK_MAIN();

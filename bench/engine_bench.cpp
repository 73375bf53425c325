// The engine bridge against its bare peers, in the same run:
//   - engine_chess_move (movetime 100 ms) against talking to the same stockfish over a pipe;
//   - our ZIP extraction of a ~100 MiB archive against Debian's unzip.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/engine_manager.h"
#include "engine/install.h"
#include "engine/protocols.h"
#include "engine/zip.h"
#include "platform/process.h"

using namespace velmaro;
namespace fs = std::filesystem;

namespace {

// Times two features of the engine bridge against doing the same job without it: one chess move
// from a running stockfish, and unpacking a large ZIP. The benchmarks share one temporary folder,
// made by the first call to scratch(), which also points LOCALAPPDATA at it, so that call has to
// come before an engine is started. The archive is built once, on first use, and both ZIP
// benchmarks read it. Setup stays outside the timed parts, and main deletes the folder after the
// last benchmark.
const char* kStockfish = "/usr/games/stockfish";

// Accepts and drops every event, so the chess timing contains no delivery work.
class NoEvents : public framework::Emitter {
 public:
  Expected<void> emit(std::string_view, const Json&) override { return {}; }
  Expected<void> emit_to(std::string_view, std::string_view, const Json&) override { return {}; }
};

fs::path scratch() {
  static fs::path dir = [] {
    // mkdtemp replaces the six X characters in place, so it needs this writable buffer rather than
    // a constant.
    std::string tmpl = (fs::temp_directory_path() / "velmaro-engine-bench-XXXXXX").string();
    fs::path d = ::mkdtemp(tmpl.data());
    ::setenv("LOCALAPPDATA", d.c_str(), 1);
    return d;
  }();
  return dir;
}

void BM_ChessMoveBridge(benchmark::State& state) {
  fs::path exe = scratch() / "Velmaro/engines/stockfish/Linux/stockfish";
  fs::create_directories(exe.parent_path());
  // A repeated run of this benchmark finds the copy already there, and copy_file would throw on an
  // existing target.
  if (!fs::exists(exe)) fs::copy_file(kStockfish, exe);
  engine::EngineManager m;
  NoEvents events;
  if (auto r = engine::engine_start(m, events, "bench", "stockfish"); !r) {
    state.SkipWithError(r.error().c_str());
    return;
  }
  for (auto _ : state) {
    // About 100 ms of each iteration is the engine's own thinking time; the bridge's cost is what
    // lies above that.
    auto move = engine::engine_chess_move(m, "bench", {"e2e4"}, 100);
    if (!move) state.SkipWithError(move.error().c_str());
  }
  engine::engine_stop(m, "bench");
}

// The same conversation written by hand: blocking reads until the "bestmove" line.
void BM_ChessMoveDirectPipe(benchmark::State& state) {
  platform::SpawnOptions o;
  o.argv = {kStockfish};
  o.pipe_stdin = true;
  o.pipe_stderr = false;
  auto child = platform::spawn(o);
  if (!child) {
    state.SkipWithError(child.error().c_str());
    return;
  }
  int in = child->in().get(), out = child->out().get();
  std::string buffer;
  auto send = [&](const std::string& s) { return ::write(in, s.data(), s.size()) > 0; };
  auto wait_for = [&](const std::string& token) {
    char chunk[8192];
    for (;;) {
      size_t nl;
      // Only whole lines are examined. A partial line stays in buffer for the next read, so a
      // token split across two reads is still found, and text after the matching line is kept for
      // the next wait.
      while ((nl = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (line.find(token) != std::string::npos) return true;
      }
      ssize_t n = ::read(out, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
    }
  };
  send("uci\n");
  wait_for("uciok");
  send("setoption name Threads value 2\nsetoption name Hash value 128\nisready\n");
  // Waiting for readyok keeps the engine's start and option handling out of the first timed move.
  wait_for("readyok");
  for (auto _ : state) {
    send("position startpos\nposition startpos moves e2e4\ngo movetime 100\n");
    if (!wait_for("bestmove")) state.SkipWithError("stockfish ended");
  }
  send("quit\n");
  child->wait();
}

// A ZIP of about 100 MiB (190 MiB unpacked: text, runs and noise in 38 files), deflated by
// Debian's zip.
const fs::path& big_archive() {
  static fs::path zip = [] {
    fs::path src = scratch() / "zip-src";
    fs::create_directories(src);
    std::mt19937 gen(42);
    for (int f = 0; f < 38; ++f) {
      std::string data;
      data.reserve(5 << 20);
      while (data.size() < (5u << 20)) {
        // Two of the four cases add 64 random bytes, against roughly 37 bytes of text or 100 of a
        // run on average. Close to half the data is therefore noise that deflate cannot shrink,
        // which keeps the archive near 100 MiB.
        switch (gen() % 4) {
          case 0:
            data += "line " + std::to_string(gen() % 100000) + " of some engine log output\n";
            break;
          case 1:
          case 2:
            for (int i = 0; i < 64; ++i) data += static_cast<char>(gen());
            break;
          default:
            data += std::string(gen() % 200, static_cast<char>('a' + gen() % 26));
            break;
        }
      }
      std::ofstream(src / ("file" + std::to_string(f) + ".bin"), std::ios::binary) << data;
    }
    fs::path out = scratch() / "big.zip";
    platform::RunOptions o;
    o.spawn.argv = {"zip", "-q", "-r", out.string(), "."};
    // Running zip inside src stores relative names, and out lies beside src, so the archive never
    // includes itself.
    o.spawn.cwd = src.string();
    platform::run(o);
    fs::remove_all(src);
    return out;
  }();
  return zip;
}

void BM_ZipExtractOurs(benchmark::State& state) {
  const fs::path& zip = big_archive();
  fs::path dest = scratch() / "out-ours";
  for (auto _ : state) {
    // Clearing the last output is not timed, and each extraction starts with an empty folder.
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    auto r = engine::extract_zip(zip.string(), dest.string(), engine::kExtractCapBytes);
    if (!r) state.SkipWithError(r.error().c_str());
  }
  // The rate counts compressed archive bytes, not unpacked ones: 100 MiB of archive in one second
  // reports 100 MiB/s although about 190 MiB is written.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(zip)));
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(zip)) / (1 << 20);
}

void BM_ZipExtractUnzip(benchmark::State& state) {
  const fs::path& zip = big_archive();
  fs::path dest = scratch() / "out-unzip";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    platform::RunOptions o;
    // With -o unzip overwrites without asking, so no prompt can stall the run.
    o.spawn.argv = {"unzip", "-q", "-o", zip.string(), "-d", dest.string()};
    auto r = platform::run(o);
    if (!r || !r->status.success()) state.SkipWithError("unzip failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(zip)));
}

}  // namespace

// Wall-clock time is needed because the thinking happens in another process, which this thread's
// CPU time would miss.
BENCHMARK(BM_ChessMoveBridge)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ChessMoveDirectPipe)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ZipExtractOurs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ZipExtractUnzip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// SIGPIPE is ignored so that writing to an engine that has exited returns an error instead of
// killing the whole run.
int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error code keeps a failed removal from throwing.
  fs::remove_all(scratch(), ec);
  return 0;
}

// Serving the largest embedded file (a Brotli decode per request, as the app origin does)
// against reading the same file uncompressed from the built front end on disk.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "config/assets.h"
#include "config/embedded.h"

using namespace velmaro;

namespace {

config::EmbeddedFile largest() {
  config::EmbeddedFile best = config::embedded_at(0);
  for (size_t i = 1; i < config::embedded_count(); ++i)
    if (config::embedded_at(i).size > best.size) best = config::embedded_at(i);
  return best;
}

void BM_ServeLargestEmbedded(benchmark::State& state) {
  std::string path(largest().path);
  for (auto _ : state) {
    auto r = config::serve_embedded(path);
    benchmark::DoNotOptimize(r->bytes.data());
  }
  state.SetLabel(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largest().size));
}

void BM_ReadUncompressedPeer(benchmark::State& state) {
  std::string file = std::string(VELMARO_FRONTEND_DIST) + std::string(largest().path);
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largest().size));
}

}  // namespace

BENCHMARK(BM_ServeLargestEmbedded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUncompressedPeer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// K-line decisions per second against one pass of the same five indicators written as the
// plainest loops, for 60 candles (what the duel sends) and for 1,000. The whole command through
// the dispatcher (argument reading, the answer's JSON) is measured too, for information.
// bench/run-kline_engine.sh prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <vector>

#include "framework/headless.h"
#include "kline_engine/kline_engine.h"
#include "shell/dispatcher.h"

using namespace velmaro;
using namespace velmaro::kline;

namespace {

// A wandering price series with prices rounded to cents, as the duel sends them.
std::vector<KlineCandle> series(size_t n) {
  std::vector<KlineCandle> out;
  double p = 20;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    double step = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 0.8;
    double o = p;
    p = std::max(1.0, p + step);
    double c = std::round(p * 100) / 100;
    double h = std::round((std::max(o, c) + 0.3) * 100) / 100;
    double l = std::round((std::min(o, c) - 0.3) * 100) / 100;
    out.push_back({o, h, l, c, 1e6});
  }
  return out;
}

void BM_Decide(benchmark::State& state) {
  KlineEngineInput in{series(static_cast<size_t>(state.range(0))), 0, 1.0, "zh-CN"};
  Clock clock = [] { return std::chrono::system_clock::now(); };
  for (auto _ : state) {
    KlineDecision d = decide(in, clock);
    benchmark::DoNotOptimize(d);
  }
  state.counters["decisions_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Decide)->Arg(60)->Arg(1000);

// The engine's own indicator pass alone, to tell the arithmetic from the texts of a decision.
void BM_Indicators(benchmark::State& state) {
  std::vector<KlineCandle> c = series(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Indicators x = compute_indicators(c);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_Indicators)->Arg(60)->Arg(1000);

// The peer: the five indicators and nothing else, as plain loops over the closes.
void BM_PlainLoops(benchmark::State& state) {
  std::vector<KlineCandle> c = series(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const size_t n = c.size();
    double ma5 = 0, ma20 = 0;
    for (size_t i = n - 5; i < n; ++i) ma5 += c[i].c;
    for (size_t i = n - 20; i < n; ++i) ma20 += c[i].c;
    ma5 /= 5;
    ma20 /= 20;

    double e12 = c[0].c, e26 = c[0].c, dea = 0;
    for (size_t i = 1; i < n; ++i) {
      e12 = e12 * (1 - 2.0 / 13) + c[i].c * (2.0 / 13);
      e26 = e26 * (1 - 2.0 / 27) + c[i].c * (2.0 / 27);
      dea = dea * 0.8 + (e12 - e26) * 0.2;
    }

    double gain = 0, loss = 0;
    for (size_t i = n - 14; i < n; ++i) {
      double d = c[i].c - c[i - 1].c;
      if (d >= 0)
        gain += d;
      else
        loss -= d;
    }
    double rsi = loss == 0 ? 100 : 100 - 100 / (1 + gain / loss);

    double k = 50, d = 50;
    for (size_t i = n - 29; i < n; ++i) {
      double hh = c[i].h, ll = c[i].l;
      for (size_t w = i - 8; w < i; ++w) {
        hh = std::max(hh, c[w].h);
        ll = std::min(ll, c[w].l);
      }
      double rsv = hh == ll ? 50 : (c[i].c - ll) / (hh - ll) * 100;
      k = k * (2.0 / 3) + rsv / 3;
      d = d * (2.0 / 3) + k / 3;
    }

    double var = 0;
    for (size_t i = n - 20; i < n; ++i) var += (c[i].c - ma20) * (c[i].c - ma20);
    double sigma = std::sqrt(var / 20);

    double sum = ma5 + e12 - e26 + dea + rsi + k + d + sigma;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainLoops)->Arg(60)->Arg(1000);

void BM_DecideCommand(benchmark::State& state) {
  Json candles = Json::array();
  for (const KlineCandle& k : series(static_cast<size_t>(state.range(0))))
    candles.push_back(Json::array({k.o, k.h, k.l, k.c, k.v}));
  Json input = {{"candles", candles}, {"position", 0}, {"strength", 1}, {"lang", "zh-CN"}};
  std::string text = dump_json(Json{{"input", input}});
  framework::HeadlessApp app;
  for (auto _ : state) {
    auto payload = Payload::parse(text);
    // Answered from the command thread.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto answered = answer->get_future();
    shell::invoke_handler(app, {"kline_engine_decide", std::move(*payload), nullptr,
                                [answer](Answer a) { answer->set_value(answer_json_text(a)); }});
    benchmark::DoNotOptimize(answered.get());
  }
}
BENCHMARK(BM_DecideCommand)->Arg(60)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();

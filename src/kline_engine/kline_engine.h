// The K-line decision engine: five technical-analysis strategies vote on buy, sell or hold for
// the duel's bot. Pure computation; the only outside input is a clock for the vote's disturbance.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/answer.h"
#include "common/args.h"

namespace velmaro::kline {

struct KlineCandle {
  double o = 0, h = 0, l = 0, c = 0, v = 0;
};

struct KlineEngineInput {
  std::vector<KlineCandle> candles;  // oldest first
  int32_t position = 0;              // 0: flat; anything else: holding shares
  std::optional<double> strength;    // none: 0.72
  std::optional<std::string> lang;   // none: English
};

// Reads the `input` argument, as an object or as the array [candles, position, strength, lang].
// On failure returns nullopt and sets `error` to the description the invalid-argument text ends
// with ("missing field `position`", "invalid length 4, expected struct KlineCandle with 5
// elements", ...).
std::optional<KlineEngineInput> read_engine_input(const Field& f, std::string* error);

// The raw indicator values; a strategy with too few candles leaves its `has_` flag false.
struct Indicators {
  bool has_ma = false, has_macd = false, has_rsi = false, has_kdj = false, has_boll = false;
  double ma5 = 0, ma20 = 0;
  double dif = 0, dea = 0;
  double rsi = 0;
  double k = 0, d = 0, j = 0;
  double price = 0, middle = 0, upper = 0, lower = 0;
};
Indicators compute_indicators(std::span<const KlineCandle> candles);

struct KlineSignal {
  std::string name;
  std::string signal;  // "buy", "sell" or "neutral"
  double weight = 0;
  std::string detail;
};

struct KlineDecision {
  std::string action;  // "buy", "sell" or "hold"
  int64_t confidence = 0;
  double score = 0;
  std::string reason;
  std::vector<KlineSignal> signals;  // always five, in the strategy table's order
};

// The current time; tests pass a fixed one so that every strength is deterministic.
using Clock = std::function<std::chrono::system_clock::time_point()>;

// The disturbance's random number for one reading of the clock, in [0, 1].
double clock_random(std::chrono::system_clock::time_point now);

// |score| in percent, rounded half away from zero: -0.125 gives 13.
int64_t confidence_of(double score);

KlineDecision decide(const KlineEngineInput& input, const Clock& clock);

// The answer with its keys in the order the page receives them.
nlohmann::ordered_json decision_json(const KlineDecision& d);

}  // namespace velmaro::kline

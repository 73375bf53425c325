// The strategies, the vote and the clock disturbance, on small series whose values are worked
// out by hand (or, for the EMA recursion, separately from this code).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kline_engine/kline_engine.h"

using namespace velmaro;
using namespace velmaro::kline;
using std::chrono::nanoseconds;
using std::chrono::system_clock;

namespace {

// n candles rising by 1 from 10, each closing at its high (so every KDJ RSV is 100).
std::vector<KlineCandle> rising(size_t n) {
  std::vector<KlineCandle> out;
  for (size_t i = 0; i < n; ++i) {
    double c = 10.0 + static_cast<double>(i);
    out.push_back({c - 0.5, c, c - 1, c, 1000});
  }
  return out;
}

// n candles falling by 1 to 10, each closing at its low (so every KDJ RSV is 0).
std::vector<KlineCandle> falling(size_t n) {
  std::vector<KlineCandle> out;
  for (size_t i = 0; i < n; ++i) {
    double c = 10.0 + static_cast<double>(n - 1 - i);
    out.push_back({c + 0.5, c + 1, c, c, 1000});
  }
  return out;
}

std::vector<KlineCandle> flat(size_t n, double price) {
  return std::vector<KlineCandle>(n, KlineCandle{price, price, price, price, price});
}

// 15 closes whose 14 steps gain `up` and lose `down` units in total.
std::vector<KlineCandle> rsi_series(int up, int down) {
  std::vector<double> steps;
  for (int i = 0; i < up; ++i) steps.push_back(1);
  for (int i = 0; i < down; ++i) steps.push_back(-1);
  while (steps.size() < 14) steps.push_back(0);
  std::vector<KlineCandle> out = {{20, 20, 20, 20, 1}};
  for (double s : steps) {
    double c = out.back().c + s;
    out.push_back({c, c, c, c, 1});
  }
  return out;
}

Clock fixed_clock(int64_t ns_since_epoch) {
  return [ns_since_epoch] { return system_clock::time_point(nanoseconds(ns_since_epoch)); };
}

// A clock that moves 100 ns on every reading.
Clock stepping_clock(int64_t start_ns) {
  auto next = std::make_shared<int64_t>(start_ns);
  return [next] {
    auto t = system_clock::time_point(nanoseconds(*next));
    *next += 100;
    return t;
  };
}

const Clock kNoClock = [] {
  ADD_FAILURE() << "the clock must not be read at strength 1";
  return system_clock::time_point();
};

KlineEngineInput input(std::vector<KlineCandle> candles, int32_t position,
                       std::optional<double> strength = 1.0, std::optional<std::string> lang = {}) {
  return {std::move(candles), position, strength, std::move(lang)};
}

std::vector<std::string> actions(const KlineDecision& d) {
  std::vector<std::string> out;
  for (const auto& s : d.signals) out.push_back(s.signal);
  return out;
}

}  // namespace

TEST(KlineIndicators, RisingAndFallingSeriesByHand) {
  // Closes 10..29: MA5 = 27, MA20 = 19.5; the Bollinger sigma of 20 consecutive integers is
  // sqrt((20^2 - 1) / 12) = sqrt(33.25).
  Indicators up = compute_indicators(rising(20));
  EXPECT_TRUE(up.has_ma && up.has_rsi && up.has_kdj && up.has_boll);
  EXPECT_FALSE(up.has_macd);
  EXPECT_EQ(up.ma5, 27.0);
  EXPECT_EQ(up.ma20, 19.5);
  EXPECT_EQ(up.rsi, 100.0);  // no losses
  EXPECT_EQ(up.middle, 19.5);
  EXPECT_NEAR(up.upper, 19.5 + 2 * std::sqrt(33.25), 1e-12);
  EXPECT_NEAR(up.lower, 19.5 - 2 * std::sqrt(33.25), 1e-12);
  EXPECT_EQ(up.price, 29.0);
  // Every RSV is 100, so after m steps from 50: K = 100 - 50 q^m, D = 100 - 50 q^m (1 + m/3),
  // with q = 2/3 and m = 20.
  double qm = std::pow(2.0 / 3.0, 20);
  EXPECT_NEAR(up.k, 100 - 50 * qm, 1e-9);
  EXPECT_NEAR(up.d, 100 - 50 * qm * (1 + 20.0 / 3), 1e-9);
  EXPECT_NEAR(up.j, 100 + 50 * qm * (40.0 / 3 - 1), 1e-9);

  // Closes 29..10: MA5 = 12; RSI = 0 (no gains); RSV 0 mirrors K, D and J around 0.
  Indicators down = compute_indicators(falling(20));
  EXPECT_EQ(down.ma5, 12.0);
  EXPECT_EQ(down.ma20, 19.5);
  EXPECT_EQ(down.rsi, 0.0);
  EXPECT_NEAR(down.k, 50 * qm, 1e-9);
  EXPECT_NEAR(down.d, 50 * qm * (1 + 20.0 / 3), 1e-9);
  EXPECT_NEAR(down.j, -50 * qm * (40.0 / 3 - 1), 1e-9);

  // KDJ smooths only the last 29 candles: for 40 candles m = 29, not 40.
  Indicators long_up = compute_indicators(rising(40));
  EXPECT_NEAR(long_up.k, 100 - 50 * std::pow(2.0 / 3.0, 29), 1e-9);
  // The EMA recursion (seeded with the first close), run separately: DIF 6.386727..., DEA
  // 6.114555...
  EXPECT_TRUE(long_up.has_macd);
  EXPECT_NEAR(long_up.dif, 6.386727317589838, 1e-12);
  EXPECT_NEAR(long_up.dea, 6.114555740619214, 1e-12);
}

TEST(KlineIndicators, RsiBoundarySeriesAreExact) {
  // Gains 7 and losses 3 give 100 - 100 / (1 + 7/3) = 70 exactly in double arithmetic, and so on.
  EXPECT_EQ(compute_indicators(rsi_series(7, 3)).rsi, 70.0);
  EXPECT_EQ(compute_indicators(rsi_series(7, 7)).rsi, 50.0);
  EXPECT_EQ(compute_indicators(rsi_series(3, 7)).rsi, 30.0);

  struct Case {
    int up, down;
    const char* signal;
    const char* detail;
  };
  const Case cases[] = {
      {7, 3, "buy", "RSI=70.0 leaning strong"},  // not overbought: the test is RSI > 70
      {7, 7, "sell", "RSI=50.0 leaning weak"},   // not strong: the test is RSI > 50
      {3, 7, "sell", "RSI=30.0 leaning weak"},   // not oversold: the test is RSI < 30
      {8, 2, "sell", "RSI=80.0 overbought, pullback risk"},
      {2, 8, "buy", "RSI=20.0 oversold, rebound likely"},
  };
  for (const Case& c : cases) {
    KlineDecision d = decide(input(rsi_series(c.up, c.down), 0), kNoClock);
    EXPECT_EQ(d.signals[2].signal, c.signal) << c.detail;
    EXPECT_EQ(d.signals[2].detail, c.detail);
  }
}

TEST(KlineDecide, RisingSeriesBuysWhenFlatAndHoldsWhenHolding) {
  // MA 1.0 (gap far above 2%), MACD 0.7 x 1.1, RSI 100 -> -1.0 x 0.9, J > 100 -> -0.5 x 0.9,
  // Bollinger above the middle 0.2: (1 + 0.77 - 0.9 - 0.45 + 0.2) / 4.9 = 0.1265...
  KlineDecision d = decide(input(rising(40), 0), kNoClock);
  EXPECT_NEAR(d.score, 0.62 / 4.9, 1e-12);
  EXPECT_EQ(d.action, "buy");
  EXPECT_EQ(d.confidence, 13);
  EXPECT_EQ(d.reason, "3 strategies bullish, score 0.13, suggest BUY");
  EXPECT_EQ(actions(d), (std::vector<std::string>{"buy", "buy", "sell", "sell", "buy"}));
  const char* details[] = {"MA5(47.00) above MA20(39.50), bullish alignment",
                           "MACD golden cross, histogram rising (DIF 6.387 > DEA 6.115)",
                           "RSI=100.0 overbought, pullback risk", "J=100.0 overbought",
                           "Price above Bollinger middle band"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(d.signals[i].detail, details[i]);

  KlineDecision held = decide(input(rising(40), 1, 1.0, "zh-CN"), kNoClock);
  EXPECT_EQ(held.action, "hold");
  EXPECT_EQ(held.reason, "信号偏多但强度不足（得分 0.13），建议观望");
  EXPECT_EQ(held.signals[0].detail, "MA5(47.00) 上穿 MA20(39.50)，多头排列");
  EXPECT_EQ(held.signals[1].detail, "MACD 金叉，红柱放大（DIF 6.387 > DEA 6.115）");
}

TEST(KlineDecide, FallingSeriesSellsWhenHoldingAndHoldsWhenFlat) {
  KlineDecision d = decide(input(falling(40), 1), kNoClock);
  EXPECT_NEAR(d.score, -0.62 / 4.9, 1e-12);
  EXPECT_EQ(d.action, "sell");
  EXPECT_EQ(d.reason, "3 strategies bearish, score -0.13, suggest SELL");
  EXPECT_EQ(actions(d), (std::vector<std::string>{"sell", "sell", "buy", "buy", "sell"}));
  const char* details[] = {"MA5(12.00) below MA20(19.50), bearish alignment",
                           "MACD death cross, histogram falling (DIF -6.387 < DEA -6.115)",
                           "RSI=0.0 oversold, rebound likely", "J=-0.0 oversold",
                           "Price below Bollinger middle band"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(d.signals[i].detail, details[i]);

  KlineDecision zh = decide(input(falling(40), 1, 1.0, "zh"), kNoClock);
  EXPECT_EQ(zh.reason, "3 个策略看空，综合得分 -0.13，建议卖出止盈/止损");
  EXPECT_EQ(zh.signals[3].detail, "J 值 -0.0 超卖");

  KlineDecision flat_player = decide(input(falling(40), 0), kNoClock);
  EXPECT_EQ(flat_player.action, "hold");
  EXPECT_EQ(flat_player.reason, "Slightly bearish but weak (score -0.13), suggest HOLD");

  // Twenty candles: MACD has too little data and sits out with 0.
  KlineDecision short_fall = decide(input(falling(20), 0), kNoClock);
  EXPECT_EQ(short_fall.signals[1].detail, "Not enough MACD data");
  EXPECT_NEAR(short_fall.score, 0.15 / 4.9, 1e-12);
  EXPECT_EQ(short_fall.reason, "Slightly bullish but weak (score 0.03), suggest HOLD");
}

TEST(KlineDecide, BollingerAndMaRows) {
  // Nineteen closes at 10 and a last one far outside the bands on either side.
  auto spike = [](double last) {
    auto c = flat(20, 10);
    c.back() = {last, last, last, last, 1};
    return c;
  };
  KlineDecision high = decide(input(spike(30), 0), kNoClock);
  // Middle 11, sigma sqrt((19 * 1 + 19^2) / 20) = sqrt(19), upper 11 + 2 sqrt(19) = 19.72.
  EXPECT_EQ(high.signals[4].detail, "Price 30.00 above upper band 19.72, overbought");
  EXPECT_EQ(high.signals[4].signal, "sell");
  KlineDecision low = decide(input(spike(0), 0), kNoClock);
  EXPECT_EQ(low.signals[4].detail, "Price 0.00 below lower band 5.14, oversold");
  EXPECT_EQ(low.signals[4].signal, "buy");

  // MA5 = 10.04 over MA20 = 10.01 is a 0.3 % gap, g = 0.15, lifted to the 0.2 floor. The rest:
  // RSI 100 (-1.0 x 0.9), KDJ neutral (high = low everywhere), Bollinger above the middle 0.2.
  auto c = flat(20, 10);
  for (size_t i = 15; i < 20; ++i) c[i].c = 10.04;
  KlineDecision small_gap = decide(input(c, 0), kNoClock);
  EXPECT_EQ(small_gap.signals[0].detail, "MA5(10.04) above MA20(10.01), bullish alignment");
  EXPECT_NEAR(small_gap.score, (0.2 - 0.9 + 0.2) / 4.9, 1e-12);
  // The spike's MA gap (MA5 = 14, MA20 = 11) is far above 2 %: the full 1.0. RSI 100 gives
  // -1.0 x 0.9; KDJ's last RSV of 100 gives K 66.7 > D 55.6, J 88.9: buy 0.6 x 0.9.
  EXPECT_NEAR(high.score, (1.0 - 0.9 + 0.54 - 0.75) / 4.9, 1e-12);
  EXPECT_EQ(high.signals[3].detail, "KDJ golden cross (K 66.7 > D 55.6), short-term bullish");
}

TEST(KlineDecide, KdjWindowIsNineCandles) {
  // A wide first candle (high 20, low 10) and ten narrow ones (high 12, low 10, close 11). The
  // first candle is inside the window up to index 8: RSV 50, then 10 eight times, then 50 twice.
  // K: 50 -> 10 + 40 q^8 = 11.561 -> 24.374 -> 32.916; D: 50 -> 10 + 40 q^8 (1 + 8/3) = 15.723
  // -> 18.606 -> 23.376 (q = 2/3).
  std::vector<KlineCandle> c = {{15, 20, 10, 15, 1}};
  for (int i = 0; i < 10; ++i) c.push_back({11, 12, 10, 11, 1});
  Indicators x = compute_indicators(c);
  EXPECT_NEAR(x.k, 32.915883418855515, 1e-9);
  EXPECT_NEAR(x.d, 23.376235555781342, 1e-9);
  KlineDecision d = decide(input(c, 0), kNoClock);
  EXPECT_EQ(d.signals[3].detail, "KDJ golden cross (K 32.9 > D 23.4), short-term bullish");
  EXPECT_EQ(d.signals[3].signal, "buy");
  EXPECT_EQ(decide(input(std::vector<KlineCandle>(c.begin(), c.end() - 1), 0), kNoClock)
                .signals[3]
                .detail,
            "Not enough KDJ data");
}

TEST(KlineDecide, KdjAboveEightyIsNotAGoldenCross) {
  // High 100 and low 0 throughout, so RSV is the close: 28 closes at 82 settle K and D just
  // below 82, a last close at 90 lifts K to 84.67 and D to 82.89 (J 88.2). K > D and J < 100,
  // but K is not below 80: neutral.
  std::vector<KlineCandle> c(28, KlineCandle{82, 100, 0, 82, 1});
  c.push_back({90, 100, 0, 90, 1});
  KlineDecision d = decide(input(c, 0), kNoClock);
  EXPECT_EQ(d.signals[3].signal, "neutral");
  EXPECT_EQ(d.signals[3].detail, "KDJ neutral (K 84.7 D 82.9)");
}

TEST(KlineDecide, StrengthOneNeverReadsTheClockAndOutOfRangeStrengthsClamp) {
  auto a = decide(input(rising(40), 0, 1.0), kNoClock);
  auto b = decide(input(rising(40), 0, 5.0), kNoClock);
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.reason, b.reason);

  // -3 behaves as 0: the same clock gives the same disturbance.
  auto zero = decide(input(flat(40, 10), 0, 0.0), fixed_clock(0));
  auto minus = decide(input(flat(40, 10), 0, -3.0), fixed_clock(0));
  EXPECT_EQ(zero.score, minus.score);
  EXPECT_NE(zero.score, decide(input(flat(40, 10), 0, 1.0), kNoClock).score);
}

TEST(KlineDecide, DisturbedVote) {
  // 40 identical candles: base scores MA -0.2, MACD -0.2, RSI -1.0, KDJ 0, Bollinger -0.2.
  // The expected numbers come from the xorshift draws worked out separately for the clock
  // fractions used here.
  struct Case {
    const char* what;
    std::optional<double> strength;
    Clock clock;
    int32_t position;
    double score;
    const char* action;
    const char* reason;
  };
  const Case cases[] = {
      // Fractions 0, 100, ..., 400 ns: r = 0.8795, 0.8778, 0.8833, 0.8972, 0.9037; with the full
      // amplitude 0.9 four scores pass 0.15.
      {"strength 0, a fresh draw per strategy", 0.0, stepping_clock(0), 0, 0.38818536017964894,
       "buy", "4 strategies bullish, score 0.39, suggest BUY"},
      // Scores 0.676, 0.680, -0.104, 0.015, -0.188: only those beyond 0.15 count.
      {"strength 0, two of five bullish", 0.0, stepping_clock(69'400), 0, 0.23572759660346057,
       "buy", "2 strategies bullish, score 0.24, suggest BUY"},
      // Scores -0.198, -0.158, -0.947, 0.037, -0.124.
      {"strength 0, three of five bearish", 0.0, stepping_clock(6'300), 1, -0.268179273110419,
       "sell", "3 strategies bearish, score -0.27, suggest SELL"},
      // Fraction 78300 ns: r = 0.0011, each score pushed down by 0.2514 (amplitude 0.252).
      {"default strength, holder", std::nullopt, fixed_clock(5'000'078'300), 1, -0.5154519178838884,
       "sell", "5 strategies bearish, score -0.52, suggest SELL"},
      {"default strength, flat player", std::nullopt, fixed_clock(78'300), 0, -0.5154519178838884,
       "hold", "Slightly bearish but weak (score -0.52), suggest HOLD"},
      // 78399 ns keeps its 100 ns tick: the same draw as 78300.
      {"sub-tick digits are dropped", std::nullopt, fixed_clock(78'399), 0, -0.5154519178838884,
       "hold", "Slightly bearish but weak (score -0.52), suggest HOLD"},
  };
  for (const Case& c : cases) {
    KlineDecision d = decide(input(flat(40, 10), c.position, c.strength), c.clock);
    EXPECT_DOUBLE_EQ(d.score, c.score) << c.what;
    EXPECT_EQ(d.action, c.action) << c.what;
    EXPECT_EQ(d.reason, c.reason) << c.what;
    // The signals keep the undisturbed actions.
    EXPECT_EQ(actions(d), (std::vector<std::string>{"sell", "sell", "sell", "neutral", "sell"}))
        << c.what;
  }

  // A holder with a strongly positive score is told to hold: r = 0.99899 at 17800 ns lifts every
  // empty strategy to 0.898.
  KlineDecision held = decide(input({}, 1, 0.0), fixed_clock(17'800));
  EXPECT_EQ(held.action, "hold");
  EXPECT_EQ(held.confidence, 90);
  EXPECT_EQ(held.reason, "Slightly bullish but weak (score 0.90), suggest HOLD");
}

TEST(KlineDecide, ClockRandom) {
  EXPECT_DOUBLE_EQ(clock_random(system_clock::time_point(nanoseconds(0))), 0.8794664281605432);
  EXPECT_DOUBLE_EQ(clock_random(system_clock::time_point(nanoseconds(7'123'456'789))),
                   0.275005258683815);
  // Before 1970 the seed is fixed.
  EXPECT_DOUBLE_EQ(clock_random(system_clock::time_point(nanoseconds(-1'500))), 0.6881246649865351);
}

TEST(KlineDecide, ConfidenceRoundsHalfAwayFromZero) {
  const std::pair<double, int64_t> cases[] = {
      {-0.125, 13}, {0.125, 13}, {0.985, 99}, {0.0, 0}, {-1.0, 100}, {0.3102, 31}, {0.124, 12},
  };
  for (auto [score, confidence] : cases) EXPECT_EQ(confidence_of(score), confidence) << score;
}

TEST(KlineDecide, LanguageSelection) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"zh-CN", true}, {"zh-TW", true},       {"ZH-cn", true}, {"zh", true},     {"en-US", false},
      {"", false},     {std::nullopt, false}, {"z", false},    {"cn-zh", false},
  };
  for (const auto& [lang, chinese] : cases) {
    KlineDecision d = decide(input({}, 0, 1.0, lang), kNoClock);
    EXPECT_EQ(d.signals[0].name, chinese ? "双均线 MA" : "MA Cross") << lang.value_or("(none)");
    EXPECT_EQ(d.reason, chinese ? "信号偏空但强度不足（得分 0.00），建议观望"
                                : "Slightly bearish but weak (score 0.00), suggest HOLD");
  }
}

TEST(KlineDecide, DegeneratePricesGiveFiniteAnswers) {
  auto alternating = [](double size) {
    std::vector<KlineCandle> out;
    for (int i = 0; i < 40; ++i) {
      double p = i % 2 ? size : -size;
      out.push_back({p, p, p, p, p});
    }
    return out;
  };
  const std::vector<KlineCandle> series[] = {flat(40, 0), flat(40, -5), alternating(1e308),
                                             alternating(std::numeric_limits<double>::max()),
                                             flat(3, 0)};
  for (const auto& s : series) {
    for (double strength : {1.0, 0.0}) {
      KlineDecision d = decide(input(s, 1, strength), fixed_clock(0));
      EXPECT_TRUE(std::isfinite(d.score)) << s[0].c;
      EXPECT_LE(std::fabs(d.score), 1.0);
      EXPECT_EQ(decision_json(d)["score"].is_number_float(), true);
      // Overflowing figures read "--" in the texts.
      std::string texts = d.reason;
      for (const auto& sig : d.signals) texts += "|" + sig.detail;
      EXPECT_EQ(texts.find("nan"), std::string::npos) << texts;
      EXPECT_EQ(texts.find("inf"), std::string::npos) << texts;
    }
  }
  // All-zero closes: MA5 = MA20 = 0 reads as equal averages, like any flat series.
  KlineDecision zeros = decide(input(flat(40, 0), 0), kNoClock);
  EXPECT_EQ(zeros.signals[0].detail, "MA5(0.00) below MA20(0.00), bearish alignment");
  EXPECT_DOUBLE_EQ(zeros.score, decide(input(flat(40, 10), 0), kNoClock).score);
}

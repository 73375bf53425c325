// The five strategies, the disturbed vote and the answer. The formulas are the game's own, not
// the textbook variants: the EMA starts at the first close, RSI is a plain 14-step average, KDJ
// starts from 50 with fixed 2/3 and 1/3 weights over at most 29 candles, and the Bollinger width
// uses the population standard deviation. Changing any of them changes the bot's decisions.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "kline_engine/fixed.h"
#include "kline_engine/kline_engine.h"

namespace velmaro::kline {
namespace {

// Clamps `x` to [lo, hi]. A NaN (only degenerate prices make one, e.g. all-zero closes divide
// zero by zero) becomes the bound nearer to zero: the weakest opinion in that direction.
double clamp_score(double x, double lo, double hi) {
  if (std::isnan(x)) return std::fabs(lo) < std::fabs(hi) ? lo : hi;
  return std::clamp(x, lo, hi);
}

double mean_of_last_closes(std::span<const KlineCandle> c, size_t count) {
  double sum = 0;
  for (size_t i = c.size() - count; i < c.size(); ++i) sum += c[i].c;
  return sum / static_cast<double>(count);
}

// A number for a text, with its digits after the point.
struct Num {
  double value;
  int decimals;
};

// The pieces of a text are string literals, counts and fixed-point numbers. Each is written into
// a buffer with room for its longest form, so the text is allocated once at its exact size (and
// not at all when it is short enough to live inside the string).
template <typename Part>
constexpr size_t kRoom = 0;
template <size_t N>
constexpr size_t kRoom<char[N]> = N - 1;
template <>
constexpr size_t kRoom<int> = 11;
template <>
constexpr size_t kRoom<Num> = kFixedRoom;

template <size_t N>
char* write_part(char* at, const char (&piece)[N]) {
  return std::copy_n(piece, N - 1, at);
}
char* write_part(char* at, int n) {
  return std::to_chars(at, at + kRoom<int>, n).ptr;
}
// Prices near the largest double overflow the averages; such a figure reads "--", never "nan".
char* write_part(char* at, Num n) {
  if (!std::isfinite(n.value)) return write_part(at, "--");
  return write_fixed(at, n.value, n.decimals);
}

template <typename... Parts>
std::string text(const Parts&... parts) {
  char buf[(kRoom<Parts> + ...)];
  char* end = buf;
  ((end = write_part(end, parts)), ...);
  return std::string(buf, end);
}

struct Verdict {
  std::string_view action;  // "buy", "sell" or "neutral"
  double score;
  std::string detail;
};

struct Strategy {
  std::string_view name_zh;
  std::string_view name_en;
  double weight;
};

// The order is the order of `signals` in the answer.
const Strategy kStrategies[5] = {
    {"双均线 MA", "MA Cross", 1.0},
    {"MACD", "MACD", 1.1},
    {"RSI", "RSI", 0.9},
    {"KDJ", "KDJ", 0.9},
    {"布林带 BOLL", "Bollinger", 1.0},
};

Verdict neutral(bool zh, std::string_view text_zh, std::string_view text_en) {
  return {"neutral", 0.0, std::string(zh ? text_zh : text_en)};
}

Verdict ma_verdict(const Indicators& x, bool zh) {
  if (!x.has_ma) return neutral(zh, "均线数据不足", "Not enough MA data");
  double gap = (x.ma5 - x.ma20) / x.ma20 * 100.0 * 0.5;
  if (x.ma5 > x.ma20)
    return {
        "buy", clamp_score(gap, 0.2, 1.0),
        zh ? text("MA5(", Num{x.ma5, 2}, ") 上穿 MA20(", Num{x.ma20, 2}, ")，多头排列")
           : text("MA5(", Num{x.ma5, 2}, ") above MA20(", Num{x.ma20, 2}, "), bullish alignment")};
  return {
      "sell", clamp_score(gap, -1.0, -0.2),
      zh ? text("MA5(", Num{x.ma5, 2}, ") 下穿 MA20(", Num{x.ma20, 2}, ")，空头排列")
         : text("MA5(", Num{x.ma5, 2}, ") below MA20(", Num{x.ma20, 2}, "), bearish alignment")};
}

Verdict macd_verdict(const Indicators& x, bool zh) {
  if (!x.has_macd) return neutral(zh, "MACD 数据不足", "Not enough MACD data");
  if (x.dif > x.dea)
    return {"buy", 0.7,
            zh ? text("MACD 金叉，红柱放大（DIF ", Num{x.dif, 3}, " > DEA ", Num{x.dea, 3}, "）")
               : text("MACD golden cross, histogram rising (DIF ", Num{x.dif, 3}, " > DEA ",
                      Num{x.dea, 3}, ")")};
  if (x.dif < x.dea)
    return {"sell", -0.7,
            zh ? text("MACD 死叉，绿柱放大（DIF ", Num{x.dif, 3}, " < DEA ", Num{x.dea, 3}, "）")
               : text("MACD death cross, histogram falling (DIF ", Num{x.dif, 3}, " < DEA ",
                      Num{x.dea, 3}, ")")};
  return {"sell", -0.2, zh ? "MACD 绿柱，空头动能" : "MACD negative, bearish momentum"};
}

Verdict rsi_verdict(const Indicators& x, bool zh) {
  if (!x.has_rsi) return neutral(zh, "RSI 数据不足", "Not enough RSI data");
  double rsi = x.rsi;
  if (rsi < 30)
    return {"buy", clamp_score((30 - rsi) / 30 * 0.6 + 0.4, 0.4, 1.0),
            zh ? text("RSI=", Num{rsi, 1}, " 超卖，反弹概率大")
               : text("RSI=", Num{rsi, 1}, " oversold, rebound likely")};
  if (rsi > 70)
    return {"sell", clamp_score(-((rsi - 70) / 30 * 0.6 + 0.4), -1.0, -0.4),
            zh ? text("RSI=", Num{rsi, 1}, " 超买，回调风险高")
               : text("RSI=", Num{rsi, 1}, " overbought, pullback risk")};
  if (rsi > 50)
    return {"buy", 0.25,
            zh ? text("RSI=", Num{rsi, 1}, " 偏强") : text("RSI=", Num{rsi, 1}, " leaning strong")};
  return {"sell", -0.25,
          zh ? text("RSI=", Num{rsi, 1}, " 偏弱") : text("RSI=", Num{rsi, 1}, " leaning weak")};
}

Verdict kdj_verdict(const Indicators& x, bool zh) {
  if (!x.has_kdj) return neutral(zh, "KDJ 数据不足", "Not enough KDJ data");
  double k = x.k, d = x.d, j = x.j;
  if (k < 80 && k > d && j < 100)
    return {
        "buy", 0.6,
        zh ? text("KDJ 金叉（K ", Num{k, 1}, " > D ", Num{d, 1}, "），短线看多")
           : text("KDJ golden cross (K ", Num{k, 1}, " > D ", Num{d, 1}, "), short-term bullish")};
  if (k > 20 && d > k && j > 0)
    return {
        "sell", -0.6,
        zh ? text("KDJ 死叉（K ", Num{k, 1}, " < D ", Num{d, 1}, "），短线看空")
           : text("KDJ death cross (K ", Num{k, 1}, " < D ", Num{d, 1}, "), short-term bearish")};
  if (j < 0)
    return {"buy", 0.5,
            zh ? text("J 值 ", Num{j, 1}, " 超卖") : text("J=", Num{j, 1}, " oversold")};
  if (j > 100)
    return {"sell", -0.5,
            zh ? text("J 值 ", Num{j, 1}, " 超买") : text("J=", Num{j, 1}, " overbought")};
  return {"neutral", 0.0,
          zh ? text("KDJ 中性（K ", Num{k, 1}, " D ", Num{d, 1}, "）")
             : text("KDJ neutral (K ", Num{k, 1}, " D ", Num{d, 1}, ")")};
}

Verdict boll_verdict(const Indicators& x, bool zh) {
  if (!x.has_boll) return neutral(zh, "布林带数据不足", "Not enough Bollinger data");
  if (x.price < x.lower)
    return {
        "buy", 0.75,
        zh ? text("价格 ", Num{x.price, 2}, " 跌破下轨 ", Num{x.lower, 2}, "，超跌")
           : text("Price ", Num{x.price, 2}, " below lower band ", Num{x.lower, 2}, ", oversold")};
  if (x.price > x.upper)
    return {"sell", -0.75,
            zh ? text("价格 ", Num{x.price, 2}, " 突破上轨 ", Num{x.upper, 2}, "，超涨")
               : text("Price ", Num{x.price, 2}, " above upper band ", Num{x.upper, 2},
                      ", overbought")};
  if (x.price > x.middle)
    return {"buy", 0.2, zh ? "价格运行于布林中轨上方" : "Price above Bollinger middle band"};
  return {"sell", -0.2, zh ? "价格运行于布林中轨下方" : "Price below Bollinger middle band"};
}

// "zh", "zh-CN", "ZH-tw" ... are Chinese; no lower-case mapping turns another character into an
// ASCII "z" or "h", so comparing the first two bytes without case is the whole test.
bool is_chinese(const std::optional<std::string>& lang) {
  if (!lang || lang->size() < 2) return false;
  return ((*lang)[0] | 0x20) == 'z' && ((*lang)[1] | 0x20) == 'h';
}

}  // namespace

Indicators compute_indicators(std::span<const KlineCandle> c) {
  Indicators x;
  const size_t n = c.size();

  if (n >= 20) {
    x.has_ma = true;
    x.ma5 = mean_of_last_closes(c, 5);
    x.ma20 = mean_of_last_closes(c, 20);
  }

  if (n >= 35) {
    // Only the last DIF and DEA are used, so the three EMAs run as scalars over the series.
    const double a12 = 2.0 / (12.0 + 1.0), a26 = 2.0 / (26.0 + 1.0), a9 = 2.0 / (9.0 + 1.0);
    double ema12 = c[0].c, ema26 = c[0].c;
    double dif = ema12 - ema26;
    double dea = dif;
    for (size_t i = 1; i < n; ++i) {
      ema12 = ema12 * (1.0 - a12) + c[i].c * a12;
      ema26 = ema26 * (1.0 - a26) + c[i].c * a26;
      dif = ema12 - ema26;
      dea = dea * (1.0 - a9) + dif * a9;
    }
    x.has_macd = true;
    x.dif = dif;
    x.dea = dea;
  }

  if (n >= 15) {
    double gain = 0, loss = 0;
    for (size_t k = n - 14; k < n; ++k) {
      double d = c[k].c - c[k - 1].c;
      if (d >= 0)
        gain += d;
      else
        loss += -d;
    }
    double avg_gain = gain / 14.0, avg_loss = loss / 14.0;
    x.has_rsi = true;
    x.rsi = avg_loss == 0 ? 100.0 : 100.0 - 100.0 / (1.0 + avg_gain / avg_loss);
  }

  if (n >= 11) {
    double k = 50, d = 50;
    for (size_t i = n > 29 ? n - 29 : 0; i < n; ++i) {
      double hh = c[i].h, ll = c[i].l;
      // The window is the candle and the 8 before it, fewer at the start of the series, taken
      // oldest first. The fixed count lets the compiler unroll the loop.
      for (size_t back = 8; back >= 1; --back) {
        if (back <= i) {
          hh = std::max(hh, c[i - back].h);
          ll = std::min(ll, c[i - back].l);
        }
      }
      double rsv = hh == ll ? 50.0 : (c[i].c - ll) / (hh - ll) * 100.0;
      k = k * 0.6666666666666666 + rsv * 0.3333333333333333;
      d = d * 0.6666666666666666 + k * 0.3333333333333333;
    }
    x.has_kdj = true;
    x.k = k;
    x.d = d;
    x.j = 3.0 * k - 2.0 * d;
  }

  if (n >= 20) {
    // The middle band is the MA20 of the crossing strategy, worked out above under the same test.
    const double middle = x.ma20;
    double squares = 0;
    for (size_t i = n - 20; i < n; ++i) squares += (c[i].c - middle) * (c[i].c - middle);
    double sigma = std::sqrt(squares / 20.0);
    x.has_boll = true;
    x.price = c[n - 1].c;
    x.middle = middle;
    x.upper = middle + 2.0 * sigma;
    x.lower = middle - 2.0 * sigma;
  }
  return x;
}

double clock_random(std::chrono::system_clock::time_point now) {
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  uint32_t x;
  if (ns < 0) {
    x = 3144846632u;
  } else {
    // The clock this was made for ticks in 100 ns; keep its granularity.
    uint32_t fraction = static_cast<uint32_t>(ns % 1'000'000'000);
    fraction -= fraction % 100;
    x = fraction ^ 0x2545F491u;
  }
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return static_cast<double>(x) / 4294967295.0;
}

int64_t confidence_of(double score) {
  return std::llround(std::fabs(score) * 100.0);
}

KlineDecision decide(const KlineEngineInput& input, const Clock& clock) {
  const bool zh = is_chinese(input.lang);
  const double strength = std::clamp(input.strength.value_or(0.72), 0.0, 1.0);
  const double amplitude = (1.0 - strength) * 0.9;

  const Indicators x = compute_indicators(input.candles);
  Verdict verdicts[5] = {ma_verdict(x, zh), macd_verdict(x, zh), rsi_verdict(x, zh),
                         kdj_verdict(x, zh), boll_verdict(x, zh)};

  KlineDecision out;
  out.signals.reserve(5);
  double weighted = 0, total = 0;
  int bullish = 0, bearish = 0;
  for (size_t i = 0; i < 5; ++i) {
    const Strategy& s = kStrategies[i];
    double score = verdicts[i].score;
    // With no amplitude the disturbance is exactly zero whatever the clock says, so the clock
    // is read only when it can matter.
    if (amplitude > 0) {
      double r = clock_random(clock());
      score = std::clamp(score + (2 * r - 1) * amplitude, -1.0, 1.0);
    }
    if (score > 0.15) ++bullish;
    if (score < -0.15) ++bearish;
    weighted += score * s.weight;
    total += s.weight;
    KlineSignal& signal = out.signals.emplace_back();
    signal.name = zh ? s.name_zh : s.name_en;
    signal.signal = verdicts[i].action;
    signal.weight = s.weight;
    signal.detail = std::move(verdicts[i].detail);
  }

  double score = total > 0 ? std::clamp(weighted / total, -1.0, 1.0) : 0.0;
  out.score = score;
  out.confidence = confidence_of(score);

  if (input.position == 0 && score > 0.12) {
    out.action = "buy";
    out.reason = zh ? text(bullish, " 个策略看多，综合得分 ", Num{score, 2}, "，建议买入做多")
                    : text(bullish, " strategies bullish, score ", Num{score, 2}, ", suggest BUY");
  } else if (input.position != 0 && score < -0.12) {
    out.action = "sell";
    out.reason = zh ? text(bearish, " 个策略看空，综合得分 ", Num{score, 2}, "，建议卖出止盈/止损")
                    : text(bearish, " strategies bearish, score ", Num{score, 2}, ", suggest SELL");
  } else {
    out.action = "hold";
    if (score > 0)
      out.reason = zh ? text("信号偏多但强度不足（得分 ", Num{score, 2}, "），建议观望")
                      : text("Slightly bullish but weak (score ", Num{score, 2}, "), suggest HOLD");
    else
      out.reason = zh ? text("信号偏空但强度不足（得分 ", Num{score, 2}, "），建议观望")
                      : text("Slightly bearish but weak (score ", Num{score, 2}, "), suggest HOLD");
  }
  return out;
}

nlohmann::ordered_json decision_json(const KlineDecision& d) {
  nlohmann::ordered_json signals = nlohmann::ordered_json::array();
  for (const KlineSignal& s : d.signals) {
    nlohmann::ordered_json item;
    item["name"] = s.name;
    item["signal"] = s.signal;
    item["weight"] = s.weight;
    item["detail"] = s.detail;
    signals.push_back(std::move(item));
  }
  nlohmann::ordered_json out;
  out["action"] = d.action;
  out["confidence"] = d.confidence;
  out["score"] = d.score;
  out["reason"] = d.reason;
  out["signals"] = std::move(signals);
  return out;
}

}  // namespace velmaro::kline

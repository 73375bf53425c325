// The five strategies, the disturbed vote and the answer. The formulas are the game's own, not
// the textbook variants: the EMA starts at the first close, RSI is a plain 14-step average, KDJ
// starts from 50 with fixed 2/3 and 1/3 weights over at most 29 candles, and the Bollinger width
// uses the population standard deviation. Changing any of them changes the bot's decisions.
#include <algorithm>
#include <cmath>
#include <initializer_list>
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

// Replaces each "{}" of `pattern` by the next number in fixed-point notation.
std::string fill(std::string_view pattern, std::initializer_list<Num> nums) {
  std::string out;
  out.reserve(pattern.size() + 16 * nums.size());
  const Num* next = nums.begin();
  size_t at = 0;
  for (size_t hole; (hole = pattern.find("{}", at)) != std::string_view::npos; at = hole + 2) {
    out.append(pattern.substr(at, hole - at));
    append_fixed(out, next->value, next->decimals);
    ++next;
  }
  out.append(pattern.substr(at));
  return out;
}

struct Verdict {
  const char* action;  // "buy", "sell" or "neutral"
  double score;
  std::string detail;
};

struct Strategy {
  const char* name_zh;
  const char* name_en;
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

Verdict neutral(bool zh, const char* text_zh, const char* text_en) {
  return {"neutral", 0.0, zh ? text_zh : text_en};
}

Verdict ma_verdict(const Indicators& x, bool zh) {
  if (!x.has_ma) return neutral(zh, "均线数据不足", "Not enough MA data");
  double gap = (x.ma5 - x.ma20) / x.ma20 * 100.0 * 0.5;
  if (x.ma5 > x.ma20)
    return {"buy", clamp_score(gap, 0.2, 1.0),
            zh ? fill("MA5({}) 上穿 MA20({})，多头排列", {{x.ma5, 2}, {x.ma20, 2}})
               : fill("MA5({}) above MA20({}), bullish alignment", {{x.ma5, 2}, {x.ma20, 2}})};
  return {"sell", clamp_score(gap, -1.0, -0.2),
          zh ? fill("MA5({}) 下穿 MA20({})，空头排列", {{x.ma5, 2}, {x.ma20, 2}})
             : fill("MA5({}) below MA20({}), bearish alignment", {{x.ma5, 2}, {x.ma20, 2}})};
}

Verdict macd_verdict(const Indicators& x, bool zh) {
  if (!x.has_macd) return neutral(zh, "MACD 数据不足", "Not enough MACD data");
  if (x.dif > x.dea)
    return {"buy", 0.7,
            zh ? fill("MACD 金叉，红柱放大（DIF {} > DEA {}）", {{x.dif, 3}, {x.dea, 3}})
               : fill("MACD golden cross, histogram rising (DIF {} > DEA {})",
                      {{x.dif, 3}, {x.dea, 3}})};
  if (x.dif < x.dea)
    return {"sell", -0.7,
            zh ? fill("MACD 死叉，绿柱放大（DIF {} < DEA {}）", {{x.dif, 3}, {x.dea, 3}})
               : fill("MACD death cross, histogram falling (DIF {} < DEA {})",
                      {{x.dif, 3}, {x.dea, 3}})};
  return {"sell", -0.2, zh ? "MACD 绿柱，空头动能" : "MACD negative, bearish momentum"};
}

Verdict rsi_verdict(const Indicators& x, bool zh) {
  if (!x.has_rsi) return neutral(zh, "RSI 数据不足", "Not enough RSI data");
  double rsi = x.rsi;
  if (rsi < 30)
    return {"buy", clamp_score((30 - rsi) / 30 * 0.6 + 0.4, 0.4, 1.0),
            zh ? fill("RSI={} 超卖，反弹概率大", {{rsi, 1}})
               : fill("RSI={} oversold, rebound likely", {{rsi, 1}})};
  if (rsi > 70)
    return {"sell", clamp_score(-((rsi - 70) / 30 * 0.6 + 0.4), -1.0, -0.4),
            zh ? fill("RSI={} 超买，回调风险高", {{rsi, 1}})
               : fill("RSI={} overbought, pullback risk", {{rsi, 1}})};
  if (rsi > 50)
    return {"buy", 0.25,
            zh ? fill("RSI={} 偏强", {{rsi, 1}}) : fill("RSI={} leaning strong", {{rsi, 1}})};
  return {"sell", -0.25,
          zh ? fill("RSI={} 偏弱", {{rsi, 1}}) : fill("RSI={} leaning weak", {{rsi, 1}})};
}

Verdict kdj_verdict(const Indicators& x, bool zh) {
  if (!x.has_kdj) return neutral(zh, "KDJ 数据不足", "Not enough KDJ data");
  double k = x.k, d = x.d, j = x.j;
  if (k < 80 && k > d && j < 100)
    return {"buy", 0.6,
            zh ? fill("KDJ 金叉（K {} > D {}），短线看多", {{k, 1}, {d, 1}})
               : fill("KDJ golden cross (K {} > D {}), short-term bullish", {{k, 1}, {d, 1}})};
  if (k > 20 && d > k && j > 0)
    return {"sell", -0.6,
            zh ? fill("KDJ 死叉（K {} < D {}），短线看空", {{k, 1}, {d, 1}})
               : fill("KDJ death cross (K {} < D {}), short-term bearish", {{k, 1}, {d, 1}})};
  if (j < 0)
    return {"buy", 0.5, zh ? fill("J 值 {} 超卖", {{j, 1}}) : fill("J={} oversold", {{j, 1}})};
  if (j > 100)
    return {"sell", -0.5, zh ? fill("J 值 {} 超买", {{j, 1}}) : fill("J={} overbought", {{j, 1}})};
  return {"neutral", 0.0,
          zh ? fill("KDJ 中性（K {} D {}）", {{k, 1}, {d, 1}})
             : fill("KDJ neutral (K {} D {})", {{k, 1}, {d, 1}})};
}

Verdict boll_verdict(const Indicators& x, bool zh) {
  if (!x.has_boll) return neutral(zh, "布林带数据不足", "Not enough Bollinger data");
  if (x.price < x.lower)
    return {"buy", 0.75,
            zh ? fill("价格 {} 跌破下轨 {}，超跌", {{x.price, 2}, {x.lower, 2}})
               : fill("Price {} below lower band {}, oversold", {{x.price, 2}, {x.lower, 2}})};
  if (x.price > x.upper)
    return {"sell", -0.75,
            zh ? fill("价格 {} 突破上轨 {}，超涨", {{x.price, 2}, {x.upper, 2}})
               : fill("Price {} above upper band {}, overbought", {{x.price, 2}, {x.upper, 2}})};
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
      for (size_t w = i >= 8 ? i - 8 : 0; w < i; ++w) {
        hh = std::max(hh, c[w].h);
        ll = std::min(ll, c[w].l);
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
    double middle = mean_of_last_closes(c, 20);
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
    out.signals.push_back(
        {zh ? s.name_zh : s.name_en, verdicts[i].action, s.weight, std::move(verdicts[i].detail)});
  }

  double score = total > 0 ? std::clamp(weighted / total, -1.0, 1.0) : 0.0;
  out.score = score;
  out.confidence = confidence_of(score);

  if (input.position == 0 && score > 0.12) {
    out.action = "buy";
    out.reason = zh ? fill("{} 个策略看多，综合得分 {}，建议买入做多",
                           {{static_cast<double>(bullish), 0}, {score, 2}})
                    : fill("{} strategies bullish, score {}, suggest BUY",
                           {{static_cast<double>(bullish), 0}, {score, 2}});
  } else if (input.position != 0 && score < -0.12) {
    out.action = "sell";
    out.reason = zh ? fill("{} 个策略看空，综合得分 {}，建议卖出止盈/止损",
                           {{static_cast<double>(bearish), 0}, {score, 2}})
                    : fill("{} strategies bearish, score {}, suggest SELL",
                           {{static_cast<double>(bearish), 0}, {score, 2}});
  } else {
    out.action = "hold";
    if (score > 0)
      out.reason = zh ? fill("信号偏多但强度不足（得分 {}），建议观望", {{score, 2}})
                      : fill("Slightly bullish but weak (score {}), suggest HOLD", {{score, 2}});
    else
      out.reason = zh ? fill("信号偏空但强度不足（得分 {}），建议观望", {{score, 2}})
                      : fill("Slightly bearish but weak (score {}), suggest HOLD", {{score, 2}});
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

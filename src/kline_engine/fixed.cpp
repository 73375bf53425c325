#include "kline_engine/fixed.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmaro::kline {

// Every decision writes about ten numbers; the general formatters spend most of a decision's
// time on them, so the usual case (up to three decimals, magnitude below 1e12) is done here with
// integer arithmetic and the rest is left to std::to_chars.
void append_fixed(std::string& out, double v, int decimals) {
  static const double kScale[] = {1, 10, 100, 1000};
  static const uint64_t kIntScale[] = {1, 10, 100, 1000};
  if (decimals < 0 || decimals > 3 || !std::isfinite(v) || std::fabs(v) >= 1e12) {
    char buf[400];  // a double in fixed notation has at most 309 digits before the point
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
    return;
  }
  // |v| * 10^decimals is below 2^53, so it splits exactly into hi + lo, and every integer and
  // half-integer near it is a double.
  const double a = std::fabs(v), p = kScale[decimals];
  const double hi = a * p;
  const double lo = std::fma(a, p, -hi);
  double n = std::nearbyint(hi);  // ties to even
  const double t = hi - n;        // exact
  // Only when hi lies exactly halfway can the part lost in `lo` decide the direction.
  if (t == 0.5 && lo > 0) n += 1;
  if (t == -0.5 && lo < 0) n -= 1;

  const uint64_t m = static_cast<uint64_t>(n), scale = kIntScale[decimals];
  char buf[32];
  char* end = buf + sizeof buf;
  char* p_out = end;
  uint64_t frac = m % scale, whole = m / scale;
  for (int i = 0; i < decimals; ++i) {
    *--p_out = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  if (decimals > 0) *--p_out = '.';
  do {
    *--p_out = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  if (std::signbit(v)) *--p_out = '-';
  out.append(p_out, end);
}

}  // namespace velmaro::kline

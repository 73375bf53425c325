#include "kline_engine/fixed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmaro::kline {

// Every decision writes about ten numbers; the general formatters spend most of a decision's
// time on them, so the usual case (up to three decimals, magnitude below 1e12) is done here with
// integer arithmetic and the rest is left to std::to_chars.
char* write_fixed(char* at, double v, int decimals) {
  static const double kScale[] = {1, 10, 100, 1000};
  if (decimals < 0 || decimals > 3 || !std::isfinite(v) || std::fabs(v) >= 1e12)
    return std::to_chars(at, at + kFixedRoom, v, std::chars_format::fixed, decimals).ptr;

  // |v| * 10^decimals is below 2^53, so it splits exactly into hi + lo, and every integer and
  // half-integer near it is a double.
  const double a = std::fabs(v), p = kScale[decimals];
  const double hi = a * p;
  double n = std::nearbyint(hi);  // ties to even
  const double t = hi - n;        // exact
  // Only when hi lies exactly halfway can the part lost in the product decide the direction.
  if (t == 0.5 || t == -0.5) {
    const double lo = std::fma(a, p, -hi);
    if (t == 0.5 && lo > 0) n += 1;
    if (t == -0.5 && lo < 0) n -= 1;
  }

  // The digits of n, last first, with the point after the first `decimals` of them.
  uint64_t m = static_cast<uint64_t>(n);
  char buf[32];
  char* end = buf + sizeof buf;
  char* p_out = end;
  for (int i = 0; i < decimals; ++i) {
    *--p_out = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  if (decimals > 0) *--p_out = '.';
  do {
    *--p_out = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m > 0);
  if (std::signbit(v)) *--p_out = '-';
  return std::copy(p_out, end, at);
}

void append_fixed(std::string& out, double v, int decimals) {
  char buf[kFixedRoom];
  out.append(buf, static_cast<size_t>(write_fixed(buf, v, decimals) - buf));
}

}  // namespace velmaro::kline

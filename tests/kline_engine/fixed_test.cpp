// The texts' fixed-point numbers against the C library's printf, which they must equal.
#include "kline_engine/fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using velmaro::kline::append_fixed;

namespace {

// 1e300 prints 301 digits before the point, so 400 characters hold any finite double with its
// sign, the point and the at most three decimals asked for here.
std::string printf_fixed(double v, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string ours(double v, int decimals) {
  std::string s = "x";
  append_fixed(s, v, decimals);
  return s.substr(1);  // appends, never replaces
}

}  // namespace

TEST(KlineFixed, TiesSignsAndLimits) {
  // 0.125 and 0.375 are exact in binary, so at two decimals they are true ties and go to the even
  // digit: 0.12 and 0.38. 0.015 is stored slightly below its decimal value and gives 0.01, with no
  // tie to break.
  const double values[] = {0.0,       -0.0,
                           0.125,     0.375,
                           -0.125,    2.5,
                           0.5,       1.5,
                           0.005,     0.015,
                           0.985,     -0.001,
                           10.0,      99.95,
                           1e-300,    999.9995,
                           1e12 - 1,  1e12,
                           1e15,      1e300,
                           -1e300,    6.386727317589838,
                           100.18547, -0.3102040816326531};
  for (double v : values)
    for (int d = 0; d <= 3; ++d) EXPECT_EQ(ours(v, d), printf_fixed(v, d)) << v << " " << d;
  EXPECT_EQ(ours(std::nan(""), 2), "nan");
  EXPECT_EQ(ours(INFINITY, 2), "inf");
}

TEST(KlineFixed, AgreesWithPrintfOnManyValues) {
  // The fixed seed repeats the same values, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-6, 13);
  for (int i = 0; i < 200000; ++i) {
    double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    // Cents, as the duel sends its prices, and eighths of cents, which hit exact halfway points.
    if (i % 3 == 0) v = std::round(v * 100) / 100;
    if (i % 3 == 1) v = std::round(v * 800) / 800;
    // 3 and 4 share no factor, so within 12 rounds each kind of value meets each number of
    // decimals.
    int d = i % 4;
    ASSERT_EQ(ours(v, d), printf_fixed(v, d)) << v << " " << d;
  }
}

// Fixed-point numbers for the decision texts.
#pragma once

#include <cstddef>
#include <string>

namespace velmaro::kline {

// Appends `v` with `decimals` digits after the point, exactly as printf's "%.Nf" writes it (the
// binary value rounded, an exact tie to even; "-0.00" for small negatives).
void append_fixed(std::string& out, double v, int decimals);

// The most characters `write_fixed` writes: a double has at most 309 digits before the point.
inline constexpr size_t kFixedRoom = 400;

// Writes `v` as `append_fixed` does to [at, at + kFixedRoom) and returns the end.
char* write_fixed(char* at, double v, int decimals);

}  // namespace velmaro::kline

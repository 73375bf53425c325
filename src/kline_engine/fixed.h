// Fixed-point numbers for the decision texts.
#pragma once

#include <string>

namespace velmaro::kline {

// Appends `v` with `decimals` digits after the point, exactly as printf's "%.Nf" writes it (the
// binary value rounded, an exact tie to even; "-0.00" for small negatives).
void append_fixed(std::string& out, double v, int decimals);

}  // namespace velmaro::kline

// Our inflater for Deflate64 ("enhanced deflate", ZIP method 9), which no Debian library
// decodes: Deflate with a 64 KiB window, length code 285 carrying 16 extra bits, and distance
// codes 30 and 31. With `deflate64` false it decodes plain Deflate, which the tests use to check
// it against zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace velmaro::engine {

// Fills the buffer with up to `size` input bytes: the count, 0 at the end, -1 on a read error.
using InflateReader = std::function<long(uint8_t* buffer, size_t size)>;
// Takes decoded bytes; false stops decoding (the writer keeps its own error).
using InflateWriter = std::function<bool(const uint8_t* data, size_t size)>;

struct InflateResult {
  bool ok = false;
  std::string error;     // when !ok: what was wrong with the stream (empty when the writer stopped)
  uint64_t written = 0;  // bytes handed to the writer
};

InflateResult inflate_stream(const InflateReader& read, const InflateWriter& write,
                             bool deflate64 = true);

}  // namespace velmaro::engine

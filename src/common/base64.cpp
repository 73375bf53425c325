#include "common/base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace velmaro {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Terminal output passes through here at full speed, so both directions work on whole groups
// with table look-ups and write into storage sized up front.
constexpr std::array<int8_t, 256> kValues = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}();

// Two characters for each 12 bits: a group of three bytes takes two look-ups.
struct Pair {
  char c[2];
};
constexpr std::array<Pair, 4096> kPairs = [] {
  std::array<Pair, 4096> t{};
  for (int i = 0; i < 4096; ++i) t[i] = {{kAlphabet[i >> 6], kAlphabet[i & 63]}};
  return t;
}();

void put_pair(char* o, uint32_t twelve_bits) {
  std::memcpy(o, kPairs[twelve_bits].c, 2);
}

// Encodes `groups` whole groups of three bytes; answers where the output ends.
char* encode_groups(const unsigned char* in, size_t groups, char* o) {
  size_t g = 0;
  // Two groups at a time from one eight-byte load (the last two bytes unused), while eight bytes
  // are there to load.
  for (; g + 3 <= groups; g += 2, in += 6, o += 8) {
    uint64_t v;
    std::memcpy(&v, in, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    v >>= 16;  // the six bytes, first one highest
    put_pair(o, static_cast<uint32_t>(v >> 36));
    put_pair(o + 2, static_cast<uint32_t>(v >> 24) & 0xfff);
    put_pair(o + 4, static_cast<uint32_t>(v >> 12) & 0xfff);
    put_pair(o + 6, static_cast<uint32_t>(v) & 0xfff);
  }
  for (; g < groups; ++g, in += 3, o += 4) {
    uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    put_pair(o, v >> 12);
    put_pair(o + 2, v & 0xfff);
  }
  return o;
}

// The last one or two bytes, padded.
char* encode_tail(const unsigned char* in, size_t rest, char* o) {
  uint32_t v = uint32_t{in[0]} << 16;
  if (rest == 2) v |= uint32_t{in[1]} << 8;
  o[0] = kAlphabet[v >> 18];
  o[1] = kAlphabet[(v >> 12) & 63];
  o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  o[3] = '=';
  return o + 4;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span<const std::string_view>(&bytes, 1));
}

std::string base64_encode(std::span<const std::string_view> pieces) {
  size_t total = 0;
  for (std::string_view p : pieces) total += p.size();
  std::string out((total + 2) / 3 * 4, '\0');
  char* o = out.data();
  unsigned char carry[3];  // a group that spans pieces
  size_t held = 0;
  for (std::string_view piece : pieces) {
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    size_t n = piece.size();
    if (n == 0) continue;
    if (held > 0) {
      size_t fill = std::min(3 - held, n);
      std::memcpy(carry + held, in, fill);
      held += fill;
      in += fill;
      n -= fill;
      if (held < 3) continue;
      o = encode_groups(carry, 1, o);
      held = 0;
    }
    o = encode_groups(in, n / 3, o);
    held = n % 3;
    std::memcpy(carry, in + n / 3 * 3, held);
  }
  if (held) encode_tail(carry, held, o);
  return out;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4) return std::nullopt;
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::vector<uint8_t> out(text.size() / 4 * 3 - pad);
  uint8_t* o = out.data();
  size_t full = text.empty() ? 0 : text.size() - 4;  // the last group may carry padding
  for (size_t i = 0; i < full; i += 4, o += 3) {
    int32_t a = kValues[in[i]], b = kValues[in[i + 1]], c = kValues[in[i + 2]],
            d = kValues[in[i + 3]];
    if ((a | b | c | d) < 0) return std::nullopt;
    uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    o[0] = static_cast<uint8_t>(v >> 16);
    o[1] = static_cast<uint8_t>(v >> 8);
    o[2] = static_cast<uint8_t>(v);
  }
  if (text.empty()) return out;
  const unsigned char* last = in + full;
  int32_t a = kValues[last[0]], b = kValues[last[1]];
  int32_t c = pad == 2 ? 0 : kValues[last[2]];
  int32_t d = pad >= 1 ? 0 : kValues[last[3]];
  if ((a | b | c | d) < 0) return std::nullopt;
  uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
  o[0] = static_cast<uint8_t>(v >> 16);
  if (pad < 2) o[1] = static_cast<uint8_t>(v >> 8);
  if (pad < 1) o[2] = static_cast<uint8_t>(v);
  return out;
}

}  // namespace velmaro

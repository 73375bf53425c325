#include "common/base64.h"

#include <array>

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

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* o = out.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest) {
    uint32_t v = uint32_t{in[i]} << 16;
    if (rest == 2) v |= uint32_t{in[i + 1]} << 8;
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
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

#include "framework/bridge_call.h"

#include "common/secret.h"

namespace velmaro::framework {
namespace {

constexpr size_t kMaxLengthDigits = 9;

// The bytes of the UTF-8 text at the start of `text` that hold `units` UTF-16 code units, or
// nothing when the text is shorter.
std::optional<size_t> utf8_prefix_of_units(std::string_view text, size_t units) {
  size_t at = 0;
  while (units > 0) {
    if (at >= text.size()) return std::nullopt;
    auto lead = static_cast<unsigned char>(text[at]);
    size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    size_t needs = bytes == 4 ? 2 : 1;  // outside the BMP: a surrogate pair
    if (needs > units) return std::nullopt;
    units -= needs;
    at += bytes;
  }
  if (at > text.size()) return std::nullopt;
  return at;
}

}  // namespace

std::optional<BridgeCall> parse_bridge_call(std::string_view text, std::string_view secret) {
  if (text.size() < secret.size() ||
      !same_secret(std::string(text.substr(0, secret.size())), std::string(secret)))
    return std::nullopt;
  std::string_view rest = text.substr(secret.size());
  size_t colon = rest.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon > kMaxLengthDigits)
    return std::nullopt;
  size_t units = 0;
  for (char c : rest.substr(0, colon)) {
    if (c < '0' || c > '9') return std::nullopt;
    units = units * 10 + static_cast<size_t>(c - '0');
  }
  rest = rest.substr(colon + 1);
  auto name_bytes = utf8_prefix_of_units(rest, units);
  if (!name_bytes) return std::nullopt;
  return BridgeCall{std::string(rest.substr(0, *name_bytes)),
                    std::string(rest.substr(*name_bytes))};
}

}  // namespace velmaro::framework

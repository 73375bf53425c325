// Standard base64 (RFC 4648, with padding).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

std::string base64_encode(std::string_view bytes);
// The base64 of the pieces one after the other, as if they were one string.
std::string base64_encode(std::span<const std::string_view> pieces);
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace velmaro

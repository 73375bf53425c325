// Standard base64 (RFC 4648, with padding).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

std::string base64_encode(std::string_view bytes);
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace velmaro

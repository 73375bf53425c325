// What a page's call of the command bridge carries, as the bridge script sends it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::framework {

struct BridgeCall {
  std::string name;
  std::string args;  // JSON, as the page wrote it
};

// A call is one string: the run's secret, the command's name as "<length>:<name>" with the
// length in UTF-16 code units (the page's own count), then the arguments' JSON. Nothing when
// the secret is not there or the rest is not of that form.
std::optional<BridgeCall> parse_bridge_call(std::string_view text, std::string_view secret);

}  // namespace velmaro::framework

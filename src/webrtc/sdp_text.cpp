/*
 * Reads and rewrites single attributes of an SDP description as text. Each function splits the
 * description into lines, and those that rewrite build a new list and join it with "\r\n",
 * whatever endings came in. Empty lines are left out of the rewritten text, and lines not
 * concerned keep their content and order.
 */
#include "webrtc/sdp_text.h"

#include <charconv>
#include <vector>

namespace velmaro::webrtc {
namespace {

// The description's lines without their endings ("\r\n", or "\n" alone).
std::vector<std::string_view> lines_of(std::string_view sdp) {
  // The views point into the caller's text and are valid only as long as it is.
  std::vector<std::string_view> lines;
  while (!sdp.empty()) {
    size_t end = sdp.find('\n');
    std::string_view line = sdp.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A last line without an ending still counts; a text that ends in "\n" yields no empty line
    // after it.
    if (end == std::string_view::npos) break;
    sdp.remove_prefix(end + 1);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

bool starts(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kMaxMessage = "a=max-message-size:";

}  // namespace

std::optional<uint64_t> sdp_max_message_size(std::string_view sdp) {
  bool in_data = false;
  for (std::string_view line : lines_of(sdp)) {
    if (starts(line, "m=")) {
      if (in_data) return std::nullopt;  // the data section ended without one
      in_data = starts(line, "m=application");
      continue;
    }
    if (!in_data || !starts(line, kMaxMessage)) continue;
    std::string_view digits = line.substr(kMaxMessage.size());
    uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest of the line must be a number: "262144x" stops early and a value past 64 bits
    // sets the error, and both give nullopt.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
      return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::string sdp_with_max_message_size(std::string_view sdp, uint64_t size) {
  std::vector<std::string> out;
  bool in_data = false, has = false;
  // Runs at each "m=" line and once after the last line, since a section's end shows only there. A
  // data section that already has the attribute keeps its own value; one without it gets the line
  // as its last.
  auto close_section = [&] {
    if (in_data && !has) out.push_back(std::string(kMaxMessage) + std::to_string(size));
  };
  for (std::string_view line : lines_of(sdp)) {
    if (line.empty()) continue;
    if (starts(line, "m=")) {
      close_section();
      in_data = starts(line, "m=application");
      has = false;
    } else if (starts(line, kMaxMessage)) {
      has = true;
    }
    out.emplace_back(line);
  }
  close_section();
  return joined(out);
}

std::optional<std::string> sdp_ice_ufrag(std::string_view sdp) {
  // The first match wins, at session or media level; 12 is the length of the prefix.
  for (std::string_view line : lines_of(sdp))
    if (starts(line, "a=ice-ufrag:")) return std::string(line.substr(12));
  return std::nullopt;
}

// Replaces the credentials wherever they occur, in every section, but adds none where the lines
// are absent.
std::string sdp_with_ice_credentials(std::string_view sdp, std::string_view ufrag,
                                     std::string_view pwd) {
  std::vector<std::string> out;
  for (std::string_view line : lines_of(sdp)) {
    if (line.empty()) continue;
    if (starts(line, "a=ice-ufrag:"))
      out.push_back("a=ice-ufrag:" + std::string(ufrag));
    else if (starts(line, "a=ice-pwd:"))
      out.push_back("a=ice-pwd:" + std::string(pwd));
    else
      out.emplace_back(line);
  }
  return joined(out);
}

}  // namespace velmaro::webrtc

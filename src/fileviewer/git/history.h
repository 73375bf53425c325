// Readers of git's machine-friendly history listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::git {

struct LogEntry {
  std::string hash, author, email;
  int64_t timestamp = 0;
  std::string subject, body;
};

struct NameStatusEntry {
  std::string path;
  std::string status;  // one letter
  std::optional<std::string> old_path;
};

inline constexpr size_t kPatchCap = 512 * 1024;
inline constexpr std::string_view kPatchCutMarker = "\n…（diff 过大，已截断）\n";

// Records of "%H%x1f%an%x1f%ae%x1f%at%x1f%s%x1f%b%x00"; records with fewer than 5 fields are
// left out.
std::vector<LogEntry> parse_log(std::string_view output);
std::vector<NameStatusEntry> parse_name_status(std::string_view output);
// Cuts a patch longer than the cap at the last character boundary within it, with the marker.
std::string cap_patch(std::string patch);

}  // namespace velmaro::git

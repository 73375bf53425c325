// Folder names the workspace treats as generated or tool-owned: the listing marks them, and the
// searches and the declaration scan do not enter them.
#pragma once

#include <array>
#include <string_view>

namespace velmaro::fileviewer {

inline constexpr std::array<std::string_view, 17> SKIP_DIR_NAMES = {
    "node_modules", ".git",        "dist",  "build", "target", ".next",
    ".nuxt",        "__pycache__", ".venv", "venv",  ".idea",  ".vscode",
    "coverage",     ".cache",      "out",   "bin",   "obj"};

// True when the name, with only A-Z lower-cased, equals one of SKIP_DIR_NAMES.
constexpr bool is_skipped_dir_name(std::string_view name) {
  if (name.size() > 12) return false;  // longer than every entry
  char lower[12] = {};
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view folded(lower, name.size());
  for (std::string_view s : SKIP_DIR_NAMES)
    if (s == folded) return true;
  return false;
}

}  // namespace velmaro::fileviewer

/*
 * Splits and joins paths by their characters alone, so links and ".." are never resolved. Trailing
 * slashes are dropped before a path is cut, and the views only narrow over the caller's text until
 * the result is copied out.
 */
#include "fileviewer/path_text.h"

namespace velmaro::fileviewer {
namespace {

// Keeps one character, so "///" becomes "/" and not an empty path.
std::string_view strip_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(name);
  return out;
}

std::string parent_path(std::string_view path) {
  std::string_view p = strip_trailing_slashes(path);
  if (p == "/") return {};
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  // Strips again because a doubled separator leaves one behind: "a//b" is cut to "a/", then "a".
  return std::string(strip_trailing_slashes(p.substr(0, slash)));
}

std::string entry_path(std::string_view path) {
  std::string_view p = path;
  for (;;) {
    p = strip_trailing_slashes(p);
    if (p.size() < 2 || !p.ends_with("/.")) break;
    // Each round may uncover more: "a/./." becomes "a/.", then "a".
    p.remove_suffix(p.size() == 2 ? 1 : 2);  // "/." is the root
  }
  return std::string(p);
}

std::optional<std::string> file_name(std::string_view path) {
  std::string_view p = path;
  for (;;) {
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    if (p == ".") return std::nullopt;
    if (p.size() >= 2 && p.substr(p.size() - 2) == "/.") {
      p.remove_suffix(2);
      continue;
    }
    break;
  }
  if (p.empty()) return std::nullopt;
  size_t slash = p.rfind('/');
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  return std::string(name);
}

}  // namespace velmaro::fileviewer

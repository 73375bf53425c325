/*
 * Works on paths purely as text, mostly by splitting them at "/" into components and joining these
 * again. The components are views into the caller's string, so that string has to outlive them;
 * the results are strings of their own. Backslashes become "/" only in to_virtual_path, so the
 * other functions need a path already in that form to see its folders.
 */
#include "fileviewer/ts/paths.h"

#include <algorithm>
#include <vector>

#include "common/text.h"

namespace velmaro::ts {

namespace {

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// The named components of a path: empty ones (repeated separators) and "." left out.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  for (std::string_view c : split(path, '/'))
    if (!c.empty() && c != ".") out.push_back(c);
  return out;
}

std::string join_components(const std::vector<std::string_view>& parts, size_t from) {
  std::string out;
  for (size_t i = from; i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string normalize_lexically(std::string_view path) {
  bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view c : components(path)) {
    // "a/../../b" becomes "../b": the first ".." removes "a", the second finds nothing to remove
    // and stays. "/a/../../b" becomes "/b".
    if (c != "..") {
      kept.push_back(c);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!absolute) {
      kept.push_back(c);  // a relative path may begin above its start; the root has no parent
    }
  }
  std::string body = join_components(kept, 0);
  return absolute ? "/" + body : body;
}

std::string to_virtual_path(std::string_view path) {
  // Every file a lookup visits passes here, and paths are mostly ASCII.
  bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return (c & 0x80) == 0; });
  std::string v = ascii ? std::string(path) : lossy_utf8(path);
  for (char& c : v)
    if (c == '\\') c = '/';
  // The UNC form has to be tested first, since it begins with "//?/" too: "\\?\UNC\srv\d" becomes
  // "//srv/d", and "\\?\C:\p" becomes "C:/p".
  if (v.starts_with("//?/UNC/")) return "//" + v.substr(8);
  if (v.starts_with("//?/")) return v.substr(4);
  return v;
}

std::string pnpm_rewrite(std::string_view v) {
  constexpr std::string_view kStore = "/node_modules/.pnpm/";
  constexpr std::string_view kModules = "/node_modules/";
  size_t store = v.find(kStore);
  if (store == std::string_view::npos) return std::string(v);
  std::string_view rest = v.substr(store + kStore.size());
  // "/p/node_modules/.pnpm/e/node_modules/a/x.d.ts" becomes "/p/node_modules/a/x.d.ts". The search
  // starts behind the store part, or it would find the first node_modules again.
  size_t inner = rest.find(kModules);
  if (inner == std::string_view::npos) return std::string(v);
  return std::string(v.substr(0, store)) + std::string(kModules) +
         std::string(rest.substr(inner + kModules.size()));
}

std::string join(std::string_view dir, std::string_view rel) {
  // An empty `dir` adds no slash, since that would turn a relative `rel` into an absolute path.
  if (dir.empty() || (!rel.empty() && rel.front() == '/')) return std::string(rel);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += rel;
  return out;
}

std::optional<std::string> parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  // "/a" gives "/", and "/" gives none, which is what ends walk_up.
  if (slash == std::string_view::npos || path == "/") return std::nullopt;
  while (slash > 0 && path[slash - 1] == '/') --slash;  // "a//b" → "a"
  return std::string(slash == 0 ? "/" : path.substr(0, slash));
}

std::string types_name(std::string_view package) {
  if (!package.starts_with('@')) return std::string(package);
  std::string out;
  for (char c : package.substr(1)) {
    if (c == '/')
      out += "__";
    else
      out += c;
  }
  return out;
}

std::string relative_specifier(std::string_view from, std::string_view to) {
  // Components are compared as they stand, with ".." taken as an ordinary name and a leading "/"
  // dropped, so both paths should be normalized and both absolute or both relative to the same
  // folder.
  auto a = components(from);
  auto b = components(to);
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  // One ".." for each folder of `from` that `to` does not share: from "/a/b" to "/a/c/d" gives
  // "../c/d".
  for (size_t i = common; i < a.size(); ++i) out += out.empty() ? ".." : "/..";
  std::string down = join_components(b, common);
  if (!down.empty()) out += out.empty() ? down : "/" + down;
  if (out.empty()) return ".";
  if (out.starts_with("..")) return out;
  return "./" + out;
}

}  // namespace velmaro::ts

// Path text operations of the declaration lookup. None of them touches the disk, so the rules for
// Windows path forms (extended-length and UNC prefixes) hold, and are tested, on every system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::ts {

// "." components dropped, each ".." removing the component before it (never above the root).
std::string normalize_lexically(std::string_view path);

// The name under which the editor sees a file: the path as UTF-8 (invalid bytes replaced), "\"
// as "/", a leading "//?/UNC/" as "//" and any other leading "//?/" removed.
std::string to_virtual_path(std::string_view path);

// A package manager's store path (…/node_modules/.pnpm/<entry>/node_modules/<pkg>/…) as the
// project's own node_modules path (…/node_modules/<pkg>/…); other paths unchanged.
std::string pnpm_rewrite(std::string_view virtual_path);

// `rel` below `dir`; an absolute `rel` stands alone.
std::string join(std::string_view dir, std::string_view rel);
// The folder holding `path`; none for the root or a single relative name.
std::optional<std::string> parent_of(std::string_view path);

// The @types package of a package name: "@babel/core" → "babel__core".
std::string types_name(std::string_view package);

// The relative module specifier that leads from folder `from` to `to`, by components:
// ".", "../x" or "./x".
std::string relative_specifier(std::string_view from, std::string_view to);

// Calls f(d) for `start` and each folder above it, up to the root, until f answers a value.
template <class F>
auto walk_up(const std::string& start, F f) -> decltype(f(start)) {
  std::optional<std::string> d = start;
  while (d) {
    if (auto hit = f(*d)) return hit;
    d = parent_of(*d);
  }
  return {};
}

}  // namespace velmaro::ts

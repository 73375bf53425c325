#include "fileviewer/ts/packages.h"

#include <array>

#include "fileviewer/ts/disk.h"
#include "fileviewer/ts/paths.h"

namespace velmaro::ts {

namespace {

constexpr std::array<std::string_view, 5> kFallbackEntries = {
    "index.d.ts", "dist/index.d.ts", "types/index.d.ts", "lib/index.d.ts", "build/index.d.ts"};

constexpr std::array<std::string_view, 43> kNodeBuiltins = {"assert",       "async_hooks",
                                                            "buffer",       "child_process",
                                                            "cluster",      "console",
                                                            "constants",    "crypto",
                                                            "dgram",        "diagnostics_channel",
                                                            "dns",          "domain",
                                                            "events",       "fs",
                                                            "http",         "http2",
                                                            "https",        "inspector",
                                                            "module",       "net",
                                                            "os",           "path",
                                                            "perf_hooks",   "process",
                                                            "punycode",     "querystring",
                                                            "readline",     "repl",
                                                            "stream",       "string_decoder",
                                                            "sys",          "test",
                                                            "timers",       "tls",
                                                            "trace_events", "tty",
                                                            "url",          "util",
                                                            "v8",           "vm",
                                                            "wasi",         "worker_threads",
                                                            "zlib"};

MaybePath file_or_none(std::string path) {
  if (is_file(path)) return path;
  return std::nullopt;
}

// Walks up from `start`, then once more from its real path when that differs: a folder reached
// through a link finds the packages beside the link's target.
template <class F>
MaybePath walk_up_with_real_path(const std::string& start, F f) {
  if (auto hit = walk_up(start, f)) return hit;
  auto real = real_path(start);
  if (real && *real != start) return walk_up(*real, f);
  return std::nullopt;
}

std::string types_dir(const std::string& d, std::string_view name) {
  return join(d, "node_modules/@types/" + types_name(name));
}

}  // namespace

std::optional<Manifest> read_package_manifest(const std::string& dir) {
  auto text = read_capped(join(dir, "package.json"), kDeclarationCap);
  if (!text) return std::nullopt;
  return parse_manifest(*text);
}

MaybePath package_type_entry(const std::string& dir) {
  if (auto m = read_package_manifest(dir)) {
    if (m->types) {
      if (auto f = file_or_none(join(dir, *m->types))) return f;
    }
    if (m->main) {
      // Everything from the last "." of the whole path on, as the package's build names it.
      std::string p = join(dir, *m->main);
      size_t dot = p.rfind('.');
      if (dot != std::string::npos) {
        if (auto f = file_or_none(p.substr(0, dot) + ".d.ts")) return f;
      }
    }
  }
  for (std::string_view name : kFallbackEntries)
    if (auto f = file_or_none(join(dir, name))) return f;
  return std::nullopt;
}

MaybePath find_package_dir(const std::string& start, std::string_view spec) {
  return walk_up_with_real_path(start, [&](const std::string& d) -> MaybePath {
    // Piece by piece, so that no piece of the specifier can stand for an absolute path.
    std::string p = join(d, "node_modules");
    size_t from = 0;
    while (true) {
      size_t slash = spec.find('/', from);
      p += '/';
      p += spec.substr(from, slash == std::string_view::npos ? slash : slash - from);
      if (slash == std::string_view::npos) break;
      from = slash + 1;
    }
    if (is_dir(p)) return p;
    return std::nullopt;
  });
}

MaybePath find_types_package_entry(const std::string& start, std::string_view name) {
  return walk_up_with_real_path(start, [&](const std::string& d) -> MaybePath {
    std::string t = types_dir(d, name);
    if (!is_dir(t)) return std::nullopt;
    return package_type_entry(t);
  });
}

MaybePath find_types_subpath(const std::string& start, std::string_view name,
                             std::string_view subpath) {
  return walk_up(start, [&](const std::string& d) -> MaybePath {
    std::string t = types_dir(d, name);
    if (!is_dir(t)) return std::nullopt;
    std::string sp = join(t, subpath);
    for (const std::string& c : {sp + ".d.ts", sp, join(sp, "index.d.ts")})
      if (is_file(c)) return c;
    return std::nullopt;
  });
}

MaybePath node_builtin_types(const std::string& start, std::string_view spec) {
  if (spec.starts_with("node:")) spec.remove_prefix(5);
  std::string_view head = spec.substr(0, spec.find('/'));
  bool builtin = false;
  for (std::string_view b : kNodeBuiltins) builtin = builtin || b == head;
  if (!builtin) return std::nullopt;
  auto dir = find_package_dir(start, "@types/node");
  if (!dir) return std::nullopt;
  if (auto f = file_or_none(join(*dir, std::string(spec) + ".d.ts"))) return f;
  return file_or_none(join(*dir, "index.d.ts"));
}

MaybePath resolve_type_reference(const std::string& start, std::string_view spec) {
  if (auto dir = find_package_dir(start, spec)) {
    if (auto f = package_type_entry(*dir)) return f;
  }
  if (auto f = find_types_package_entry(start, spec)) return f;
  return node_builtin_types(start, spec);
}

}  // namespace velmaro::ts

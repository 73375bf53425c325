/*
 * Walks the node_modules folders upwards from a starting folder and turns the first suitable
 * package into a declaration file. The package, @types entry and @types subpath lookups share that
 * walk and differ in what they test in each folder; a test that answers none sends the walk on to
 * the next one. Manifests come through the file cache, and a package's entry is chosen from its
 * manifest before fixed places are tried. The type reference lookup chains the others, so a
 * package's own declarations win over @types and built-ins.
 */
#include "fileviewer/ts/packages.h"

#include <array>

#include "fileviewer/ts/disk.h"
#include "fileviewer/ts/file_cache.h"
#include "fileviewer/ts/paths.h"

namespace velmaro::ts {

namespace {

// Tried in this order, so an index.d.ts at the package's top wins over one in dist.
constexpr std::array<std::string_view, 5> kFallbackEntries = {
    "index.d.ts", "dist/index.d.ts", "types/index.d.ts", "lib/index.d.ts", "build/index.d.ts"};

// Compared with the part of a specifier before its first "/", so "fs/promises" is found through
// "fs" and needs no entry of its own.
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

// Calls f(m) for each node_modules folder m from `start` up (node_modules_above), until f answers
// a path; then once more from the real path of `start` when that differs: a folder reached
// through a link finds the packages beside the link's target.
template <class F>
MaybePath in_node_modules(const std::string& start, F f, bool through_real_path) {
  for (const std::string& m : node_modules_above(start))
    if (auto hit = f(m)) return hit;
  if (!through_real_path) return std::nullopt;
  auto real = real_path(start);
  // Passing false ends the recursion after this one extra walk.
  if (real && *real != start) return in_node_modules(*real, f, false);
  return std::nullopt;
}

// The folder of the @types package of `name` in node_modules folder `m`.
std::string types_dir(const std::string& m, std::string_view name) {
  return join(m, "@types/" + types_name(name));
}

}  // namespace

// Null stands for no usable manifest. A package.json that holds, say, an array still gives a
// non-null but empty one, so callers test the members too.
std::shared_ptr<const Manifest> read_package_manifest(const std::string& dir) {
  auto kept = cached_file<std::optional<Manifest>>(
      'm', join(dir, "package.json"), kDeclarationCap,
      [](const std::string& text) { return parse_manifest(text); });
  if (!kept || !*kept) return nullptr;
  return {kept, &**kept};  // shares the cache entry's life
}

MaybePath package_type_entry(const std::string& dir) {
  if (auto m = read_package_manifest(dir)) {
    if (m->types) {
      // A `types` that names no existing file is not final: the search goes on with `main`.
      if (auto f = file_or_none(join(dir, *m->types))) return f;
    }
    if (m->main) {
      // Everything from the last "." of the whole path on, as the package's build names it.
      std::string p = join(dir, *m->main);
      size_t dot = p.rfind('.');
      if (dot != std::string::npos) {
        // With `main` "lib/index.js" this looks for lib/index.d.ts in the package.
        if (auto f = file_or_none(p.substr(0, dot) + ".d.ts")) return f;
      }
    }
  }
  for (std::string_view name : kFallbackEntries)
    if (auto f = file_or_none(join(dir, name))) return f;
  return std::nullopt;
}

MaybePath find_package_dir(const std::string& start, std::string_view spec) {
  return in_node_modules(
      start,
      [&](const std::string& m) -> MaybePath {
        // Piece by piece, so that no piece of the specifier can stand for an absolute path.
        std::string p = m;
        // For "@scope/pkg" the loop appends "/@scope", then "/pkg". A specifier "/etc" has an
        // empty first piece and gives m + "//etc", where join would answer "/etc" alone.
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
      },
      true);
}

MaybePath find_types_package_entry(const std::string& start, std::string_view name) {
  return in_node_modules(
      start,
      [&](const std::string& m) -> MaybePath {
        std::string t = types_dir(m, name);
        if (!is_dir(t)) return std::nullopt;
        // An @types folder without a declaration entry answers none, and the walk goes on to the
        // next node_modules folder above.
        return package_type_entry(t);
      },
      true);
}

MaybePath find_types_subpath(const std::string& start, std::string_view name,
                             std::string_view subpath) {
  return in_node_modules(
      start,
      [&](const std::string& m) -> MaybePath {
        std::string t = types_dir(m, name);
        if (!is_dir(t)) return std::nullopt;
        std::string sp = join(t, subpath);
        // For the name "@babel/core" and the subpath "lib/x" the first candidate is
        // @types/babel__core/lib/x.d.ts.
        for (const std::string& c : {sp + ".d.ts", sp, join(sp, "index.d.ts")})
          if (is_file(c)) return c;
        return std::nullopt;
      },
      false);
}

MaybePath node_builtin_types(const std::string& start, std::string_view spec) {
  // The view is shortened in place, so "node:fs/promises" is "fs/promises" from here on, both for
  // the name check and for the file name below.
  if (spec.starts_with("node:")) spec.remove_prefix(5);
  std::string_view head = spec.substr(0, spec.find('/'));
  bool builtin = false;
  for (std::string_view b : kNodeBuiltins) builtin = builtin || b == head;
  if (!builtin) return std::nullopt;
  auto dir = find_package_dir(start, "@types/node");
  if (!dir) return std::nullopt;
  // "fs/promises" gives fs/promises.d.ts in @types/node; without that file the package's
  // index.d.ts stands in.
  if (auto f = file_or_none(join(*dir, std::string(spec) + ".d.ts"))) return f;
  return file_or_none(join(*dir, "index.d.ts"));
}

MaybePath resolve_type_reference(const std::string& start, std::string_view spec) {
  if (auto dir = find_package_dir(start, spec)) {
    // A package folder that offers no declarations does not end the lookup; the @types package is
    // asked next.
    if (auto f = package_type_entry(*dir)) return f;
  }
  if (auto f = find_types_package_entry(start, spec)) return f;
  return node_builtin_types(start, spec);
}

}  // namespace velmaro::ts

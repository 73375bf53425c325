/*
 * Turns one import into a declaration file and the JSON answer that carries it. A specifier
 * starting with "." is tried as a file relative to the importing folder; anything else is split
 * into package and subpath and looked up in the package, its @types package and the Node
 * built-ins, in that order. The file found is the start for collecting declarations, and the
 * collected files go into the result. The JSON answer is requested through watched_answer under a
 * key made of both inputs.
 */
#include "fileviewer/ts/module.h"

#include <array>

#include "common/text.h"
#include "fileviewer/ts/collect.h"
#include "fileviewer/ts/disk.h"
#include "fileviewer/ts/packages.h"
#include "fileviewer/ts/paths.h"
#include "fileviewer/ts/ts.h"
#include "fileviewer/ts/watched.h"

namespace velmaro::ts {

namespace {

MaybePath first_file(std::initializer_list<std::string> candidates) {
  for (const std::string& c : candidates)
    if (is_file(c)) return c;
  return std::nullopt;
}

// Keeps an `exports` target that leads to JavaScript, such as "./dist/a.js", from being answered
// as declarations. Case is ignored, so "A.D.TS" passes.
bool is_declaration_target(std::string_view target) {
  std::string lower = ascii_lower(target);
  for (std::string_view ext : {".d.ts", ".d.mts", ".d.cts", ".ts", ".tsx"})
    if (std::string_view(lower).ends_with(ext)) return true;
  return false;
}

// The declaration file that the package's `exports` map names for a subpath ("./sub", then
// "sub"; only the first key present counts).
MaybePath exports_entry(const std::string& package_dir, const std::string& subpath) {
  auto m = read_package_manifest(package_dir);
  if (!m || !m->exports.is_object()) return std::nullopt;
  for (const std::string& key : {"./" + subpath, subpath}) {
    auto it = m->exports.find(key);
    if (it == m->exports.end()) continue;
    auto target = exports_target(*it);
    if (!target || !is_declaration_target(*target)) return std::nullopt;
    std::string_view rel = *target;
    while (rel.starts_with("./")) rel.remove_prefix(2);
    return first_file({join(package_dir, rel)});
  }
  return std::nullopt;
}

MaybePath resolve_bare(const std::string& base, const std::string& spec) {
  // "@scope/pkg/a/b" is the package "@scope/pkg" with the subpath "a/b"; "lodash" has none.
  size_t cut = spec.find('/');
  // In a scoped name the first slash belongs to the package, so the second one is the cut.
  // "@scope/pkg" has no second slash: the cut is npos and the whole specifier is the package.
  if (spec.starts_with('@') && cut != std::string::npos) cut = spec.find('/', cut + 1);
  std::string package = spec.substr(0, cut);
  std::string subpath = cut == std::string::npos ? std::string() : spec.substr(cut + 1);

  MaybePath entry;
  if (auto dir = find_package_dir(base, package)) {
    if (subpath.empty()) {
      entry = package_type_entry(*dir);
    } else {
      std::string sp = join(*dir, subpath);
      // For "pkg/sub" this tries sub.d.ts, then sub as written, for a subpath that already has its
      // extension, then sub/index.d.ts. A file found here wins over the `exports` map.
      entry = first_file({sp + ".d.ts", sp, join(sp, "index.d.ts")});
      if (!entry) entry = exports_entry(*dir, subpath);
    }
  }
  if (!entry && subpath.empty()) entry = find_types_package_entry(base, package);
  if (!entry && !subpath.empty()) {
    entry = find_types_subpath(base, package, subpath);
    // find_types_subpath does not search from the real path itself, so that second search is made
    // here, and the real path is asked for only after a miss.
    auto real = entry ? std::nullopt : real_path(base);
    if (real && *real != base) entry = find_types_subpath(*real, package, subpath);
  }
  if (!entry) entry = node_builtin_types(base, spec);
  return entry;
}

}  // namespace

std::string base_directory(const std::string& from_file) {
  if (is_dir(from_file)) return from_file;
  return parent_of(from_file).value_or(from_file);
}

ResolveResult miss(std::string error) {
  ResolveResult r;
  r.error = std::move(error);
  return r;
}

ResolveResult resolve_module_result(const std::string& from_file, const std::string& specifier) {
  std::string base = base_directory(from_file);
  MaybePath entry;
  if (specifier.starts_with('.')) {
    std::string p = normalize_lexically(join(base, specifier));
    // The order decides between neighbours: for "./a" with both a.ts and a/index.ts present, a.ts
    // wins.
    entry = first_file({p, p + ".ts", p + ".tsx", p + ".d.ts", join(p, "index.ts"),
                        join(p, "index.tsx"), join(p, "index.d.ts")});
  } else {
    entry = resolve_bare(base, specifier);
  }
  if (!entry) return miss("未找到模块 " + specifier + " 的类型声明");

  ResolveResult r;
  if (auto dir = parent_of(*entry)) {
    if (auto m = read_package_manifest(*dir)) r.types_field = m->types;
  }
  CollectState state;
  collect_declarations(*entry, state);
  // An entry that cannot be collected (too large, unreadable) is still named.
  r.resolved = !state.files.empty();
  r.entry = to_virtual_path(*entry);
  // The move takes the list out of the state, so `resolved` has to be read from it before.
  r.files = std::move(state.files);
  return r;
}

namespace {

void append_text_or_null(std::string& out, const std::optional<std::string>& s) {
  if (s)
    append_quoted(out, *s);
  else
    out += "null";
}

}  // namespace

Answer to_answer(const ResolveResult& r) {
  Answer a;
  std::string& t = a.json_text;
  t += "{\"resolved\":";
  t += r.resolved ? "true" : "false";
  t += ",\"entry\":";
  append_text_or_null(t, r.entry);
  t += ",\"files\":";
  append_files_text(t, r.files);
  t += ",\"types_field\":";
  append_text_or_null(t, r.types_field);
  t += ",\"error\":";
  append_text_or_null(t, r.error);
  t += '}';
  return a;
}

Answer resolve_module(const std::string& from_file, const std::string& module_name) {
  // The length 2 takes in the literal's closing NUL. With NULs between the parts, "a" with "bc"
  // and "ab" with "c" give different keys.
  return watched_answer(std::string("m", 2) + from_file + '\0' + module_name,
                        [&] { return to_answer(resolve_module_result(from_file, module_name)); });
}

}  // namespace velmaro::ts

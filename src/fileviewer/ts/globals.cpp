// A project's global declarations: the packages named in `compilerOptions.types` and the
// project's own declaration files, found below its root.
#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <memory>

#include "common/text.h"
#include "fileviewer/skip_dirs.h"
#include "fileviewer/ts/collect.h"
#include "fileviewer/ts/disk.h"
#include "fileviewer/ts/file_cache.h"
#include "fileviewer/ts/globals.h"
#include "fileviewer/ts/module.h"
#include "fileviewer/ts/packages.h"
#include "fileviewer/ts/parse.h"
#include "fileviewer/ts/paths.h"
#include "fileviewer/ts/ts.h"
#include "fileviewer/ts/watched.h"

namespace velmaro::ts {

namespace {

constexpr int kRootSearchDirs = 13;  // the start folder and 12 above it
constexpr size_t kMaxCandidates = 600;
constexpr size_t kMaxTypePackages = 8;
constexpr int kMaxScanDepth = 8;
constexpr std::array<std::string_view, 3> kConfigNames = {"tsconfig.json", "tsconfig.base.json",
                                                          "tsconfig.app.json"};

// The nearest folder wins, the start folder included. A root marked by jsconfig.json alone is
// accepted too, although first_config does not read that file.
std::optional<std::string> project_root(const std::string& base) {
  std::optional<std::string> d = base;
  for (int i = 0; d && i < kRootSearchDirs; ++i, d = parent_of(*d)) {
    if (is_file(join(*d, "tsconfig.json")) || is_file(join(*d, "jsconfig.json"))) return d;
  }
  return std::nullopt;
}

// The first configuration of the root that parses, with its line comments cut or, failing
// that, as it stands.
std::optional<Json> first_config(const std::string& root) {
  // Configurations are not merged: the first one that parses ends the search, even when it has no
  // `types`, so tsconfig.base.json counts only when tsconfig.json is missing, unreadable or
  // unparsable.
  for (std::string_view name : kConfigNames) {
    auto text = read_capped(join(root, name), kDeclarationCap);
    if (!text || !is_valid_utf8(*text)) continue;
    if (auto j = parse_json(cut_line_comments(*text))) return j;
    if (auto j = parse_json(*text)) return j;
  }
  return std::nullopt;
}

// The configured type roots go first, in their listed order, relative to the project root. With
// typeRoots ["types"] and name "foo", the package folder types/foo is tried, then the file
// types/foo.d.ts. Only then are installed packages looked up, starting from `base` instead of the
// root.
MaybePath type_package_candidate(const std::string& root, const std::string& base,
                                 const Json& type_roots, const std::string& name) {
  if (type_roots.is_array()) {
    for (const Json& tr : type_roots) {
      if (!tr.is_string()) continue;
      std::string r = join(root, tr.get<std::string>());
      if (auto f = package_type_entry(join(r, name))) return f;
      if (std::string f = join(r, name + ".d.ts"); is_file(f)) return f;
    }
  }
  if (auto f = find_types_package_entry(base, name)) return f;
  if (auto dir = find_package_dir(base, name)) return package_type_entry(*dir);
  return std::nullopt;
}

// The packages of `compilerOptions.types`, at most 8; Node's own types are left to the
// imports that need them.
void add_type_packages(const std::string& root, const std::string& base,
                       std::vector<std::string>& out) {
  auto config = first_config(root);
  if (!config || !config->is_object()) return;
  auto options = config->find("compilerOptions");
  if (options == config->end() || !options->is_object()) return;
  auto types = options->find("types");
  if (types == options->end() || !types->is_array()) return;
  // A missing `typeRoots` becomes a null Json, which type_package_candidate passes over because it
  // is no array.
  Json type_roots = options->value("typeRoots", Json());
  // Counts resolved packages only, so names that lead nowhere do not use up the limit.
  size_t found = 0;
  for (const Json& t : *types) {
    if (found >= kMaxTypePackages) break;
    if (!t.is_string()) continue;
    std::string name = t.get<std::string>();
    if (name == "node" || name == "@types/node") continue;
    if (auto c = type_package_candidate(root, base, type_roots, name)) {
      out.push_back(std::move(*c));
      ++found;
    }
  }
}

// Both verdicts are cached, so an unchanged source without a marker is not read again. The kind
// 's' must differ from the 'd' of read_declaration: the cache holds untyped pointers, and a shared
// key would cast one type to the other.
bool is_declaration_source(const std::string& path) {
  auto marked = cached_file<bool>('s', path, kSourceCap, [](const std::string& text) {
    return is_valid_utf8(text) && has_declaration_marker(text);
  });
  return marked && *marked;
}

// Depth 0 is the start folder, so folders up to 8 levels below it are listed. The candidate limit
// applies to the whole of `out`, including what the caller had already put there.
void scan(const std::string& dir, int depth, std::vector<std::string>& out) {
  if (depth > kMaxScanDepth || out.size() >= kMaxCandidates) return;
  auto entries = list_folder(dir);
  if (!entries) return;
  for (const FolderEntry& e : *entries) {
    if (out.size() >= kMaxCandidates) return;
    std::string_view name = e.name;
    std::string path = join(dir, name);
    bool folder = e.type == DT_DIR;  // the entry itself, not where a link leads
    if (e.type == DT_UNKNOWN) {
      // lstat describes the link itself; stat would report a linked folder as a folder, and the
      // scan could then follow links in a circle.
      struct stat link;
      if (::lstat(path.c_str(), &link) != 0) continue;
      folder = S_ISDIR(link.st_mode);
    }
    if (folder) {
      // Links to folders are not followed, nor are dependency, build and hidden folders.
      if (!name.starts_with('.') && !fileviewer::is_skipped_dir_name(name))
        scan(path, depth + 1, out);
      continue;
    }
    // Files and links: only the names that may hold declarations are looked at.
    bool declarations = name.ends_with(".d.ts");
    if (!declarations && !name.ends_with(".ts") && !name.ends_with(".tsx")) continue;
    // This follows links, so a linked file qualifies, while a folder or a dangling link named
    // "x.d.ts" is dropped.
    auto stamp = regular_file_stamp(path);
    if (!stamp) continue;
    if (declarations) {
      // Taken by name alone, without reading; the size cap applies later, in read_declaration.
      out.push_back(std::move(path));
    } else if (stamp->size < kSourceCap && is_declaration_source(path)) {
      out.push_back(std::move(path));
    }
  }
}

// {root, files}, as text alone (see to_answer)
Answer globals_answer(const std::string& root, const std::vector<TsFile>& files) {
  // Each file's text is already quoted and escaped in its Declaration, so only the root needs
  // quoting here.
  Answer a;
  a.json_text = "{\"root\":";
  append_quoted(a.json_text, root);
  a.json_text += ",\"files\":";
  append_files_text(a.json_text, files);
  a.json_text += '}';
  return a;
}

}  // namespace

std::vector<std::string> scan_declarations(const std::string& dir) {
  std::vector<std::string> out;
  scan(dir, 0, out);
  return out;
}

namespace {

Answer globals_of(const std::string& from_file) {
  std::string base = base_directory(from_file);
  auto root = project_root(base);
  if (!root) return globals_answer("", {});

  std::vector<std::string> candidates;
  // Type packages come before the scan, so they have first claim on the candidate limit and on the
  // file and byte budgets.
  add_type_packages(*root, base, candidates);
  std::string src = join(*root, "src");
  scan(is_dir(src) ? src : *root, 0, candidates);

  // One state serves all candidates: a file reached both by the scan and through a reference is
  // added once, and the budget covers them together.
  CollectState state;
  for (const std::string& c : candidates) {
    if (state.files.size() >= kMaxFiles) break;
    collect_declarations(c, state);
  }
  return globals_answer(to_virtual_path(*root), state.files);
}

}  // namespace

Answer global_dts(const std::string& from_file) {
  // The length 2 takes in the literal's terminating NUL, so the key is "g", NUL, path, distinct
  // from the "a" keys of resolve_alias.
  return watched_answer(std::string("g", 2) + from_file, [&] { return globals_of(from_file); });
}

}  // namespace velmaro::ts

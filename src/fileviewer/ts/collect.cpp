#include "fileviewer/ts/collect.h"

#include <array>

#include "common/text.h"
#include "fileviewer/ts/disk.h"
#include "fileviewer/ts/file_cache.h"
#include "fileviewer/ts/packages.h"
#include "fileviewer/ts/parse.h"
#include "fileviewer/ts/paths.h"

namespace velmaro::ts {

namespace {

// A relative import: "./util.js" is looked for as util.d.ts, util.ts and util.tsx before
// util.js itself.
MaybePath resolve_relative_import(const std::string& dir, std::string_view spec) {
  std::vector<std::string_view> bases;
  for (std::string_view ext : {".js", ".jsx", ".mjs", ".cjs"}) {
    if (spec.ends_with(ext)) {
      bases.push_back(spec.substr(0, spec.size() - ext.size()));
      break;
    }
  }
  bases.push_back(spec);
  for (std::string_view b : bases) {
    // "./x" names what "x" names; without the "./" its candidates share the paths (and the
    // existence tests) of every other way to write them.
    while (b.starts_with("./")) b.remove_prefix(2);
    std::string p = join(dir, b);
    for (const std::string& c :
         {p + ".d.ts", p + ".ts", p + ".tsx", join(p, "index.d.ts"), join(p, "index.ts"), p})
      if (is_file(c)) return c;
  }
  return std::nullopt;
}

MaybePath resolve_module_reference(const std::string& dir, std::string_view spec) {
  if (spec.starts_with("http://") || spec.starts_with("https://") || spec.starts_with("data:"))
    return std::nullopt;
  if (spec.starts_with('.')) return resolve_relative_import(dir, spec);
  return resolve_type_reference(dir, spec);
}

MaybePath find_reference(const std::string& dir, const RefValue& r) {
  switch (r.kind) {
    case RefValue::Kind::Path:
      if (std::string c = join(dir, r.value); is_file(c)) return c;
      return std::nullopt;
    case RefValue::Kind::Types:
      return resolve_type_reference(dir, r.value);
    case RefValue::Kind::Module:
      return resolve_module_reference(dir, r.value);
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const Declaration> read_declaration(const std::string& path, uint64_t cap) {
  return cached_file<Declaration>('d', path, cap, [](std::string bytes) {
    Declaration d;
    d.size = bytes.size();
    if (!is_valid_utf8(bytes)) bytes = lossy_utf8(bytes);
    d.json.reserve(bytes.size() + bytes.size() / 16 + 2);
    append_quoted(d.json, bytes);
    d.refs = reference_values(bytes);
    return d;
  });
}

std::vector<std::string> scan_references(const std::string& dir, std::string_view text) {
  std::vector<std::string> out;
  for (const RefValue& r : reference_values(text))
    if (auto p = find_reference(dir, r)) out.push_back(std::move(*p));
  return out;
}

namespace {

const std::optional<CollectState::Found>& found_reference(const std::string& dir, const RefValue& r,
                                                          CollectState& state) {
  std::string key = dir;
  key += '\0';
  key += static_cast<char>('0' + static_cast<int>(r.kind));
  key += r.value;
  auto [it, fresh] = state.found.try_emplace(std::move(key));
  if (fresh) {
    if (auto p = find_reference(dir, r)) {
      std::string path = normalize_lexically(*p);
      std::string virtual_path = to_virtual_path(path);
      it->second = CollectState::Found{std::move(path), std::move(virtual_path)};
    }
  }
  return it->second;
}

// Recursion is at most kMaxFiles deep, since every level adds a file, and a level's frame is
// small: it fits the command thread's stack many times over.
void collect_at(const std::string& path, const std::string& virtual_path, CollectState& state) {
  if (state.files.size() >= kMaxFiles) return;
  // Marked before reading, so that a file left out is not tried again either.
  if (!state.seen.insert(virtual_path).second) return;
  auto declaration = read_declaration(path, std::min(kDeclarationCap, state.budget));
  if (!declaration) return;
  state.budget -= std::min(declaration->size, state.budget);
  state.files.push_back({pnpm_rewrite(virtual_path), declaration});
  // References are looked up from where the file really lies, also inside a package store.
  auto dir = parent_of(path);
  if (!dir) return;
  std::vector<const CollectState::Found*> refs;
  for (const RefValue& r : declaration->refs)
    if (const auto& found = found_reference(*dir, r, state)) refs.push_back(&*found);
  for (const CollectState::Found* ref : refs) {
    if (state.files.size() > kMaxFiles - 1 || state.budget == 0) return;
    collect_at(ref->path, ref->virtual_path, state);
  }
}

}  // namespace

void collect_declarations(const std::string& raw_path, CollectState& state) {
  std::string path = normalize_lexically(raw_path);
  collect_at(path, to_virtual_path(path), state);
}

void append_files_text(std::string& out, const std::vector<TsFile>& files) {
  size_t size = 0;
  for (const TsFile& f : files) size += f.virtual_path.size() * 2 + f.declaration->json.size() + 40;
  out.reserve(out.size() + size);
  out += '[';
  for (const TsFile& f : files) {
    if (&f != files.data()) out += ',';
    out += "{\"virtual_path\":";
    append_quoted(out, f.virtual_path);
    out += ",\"content\":";
    out += f.declaration->json;
    out += '}';
  }
  out += ']';
}

}  // namespace velmaro::ts

#include "fileviewer/ts/collect.h"

#include <array>

#include "common/text.h"
#include "fileviewer/ts/disk.h"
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

}  // namespace

std::vector<std::string> scan_references(const std::string& dir, std::string_view text) {
  std::vector<std::string> out;
  for (const RefValue& r : reference_values(text)) {
    MaybePath p;
    switch (r.kind) {
      case RefValue::Kind::Path:
        if (std::string c = join(dir, r.value); is_file(c)) p = std::move(c);
        break;
      case RefValue::Kind::Types:
        p = resolve_type_reference(dir, r.value);
        break;
      case RefValue::Kind::Module:
        p = resolve_module_reference(dir, r.value);
        break;
    }
    if (p) out.push_back(std::move(*p));
  }
  return out;
}

// Recursion is at most kMaxFiles deep, since every level adds a file, and a level's frame is
// small: it fits the command thread's stack many times over.
void collect_declarations(const std::string& raw_path, CollectState& state) {
  std::string path = normalize_lexically(raw_path);
  if (state.files.size() >= kMaxFiles) return;
  std::string virtual_path = to_virtual_path(path);
  // Marked before reading, so that a file left out is not tried again either.
  if (!state.seen.insert(virtual_path).second) return;
  auto file = open_regular(path);
  if (!file || file->size > kDeclarationCap || file->size > state.budget) return;
  auto bytes = read_open(*file);
  if (!bytes) return;
  state.budget -= std::min<uint64_t>(bytes->size(), state.budget);
  std::string text = is_valid_utf8(*bytes) ? std::move(*bytes) : lossy_utf8(*bytes);
  bytes.reset();
  state.files.push_back({pnpm_rewrite(virtual_path), std::move(text)});
  // References are looked up from where the file really lies, also inside a package store.
  auto dir = parent_of(path);
  if (!dir) return;
  std::vector<std::string> refs = scan_references(*dir, state.files.back().content);
  for (const std::string& ref : refs) {
    if (state.files.size() > kMaxFiles - 1 || state.budget == 0) return;
    collect_declarations(ref, state);
  }
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void append_files_text(std::string& out, const std::vector<TsFile>& files) {
  size_t size = 0;
  for (const TsFile& f : files) size += f.virtual_path.size() + f.content.size() + 40;
  out.reserve(out.size() + size + size / 16);
  out += '[';
  for (const TsFile& f : files) {
    if (&f != files.data()) out += ',';
    out += "{\"virtual_path\":";
    append_json_string(out, f.virtual_path);
    out += ",\"content\":";
    append_json_string(out, f.content);
    out += '}';
  }
  out += ']';
}

nlohmann::json files_value(std::vector<TsFile> files) {
  auto list = nlohmann::json::array();
  for (TsFile& f : files)
    list.push_back(
        {{"virtual_path", std::move(f.virtual_path)}, {"content", std::move(f.content)}});
  return list;
}

}  // namespace velmaro::ts

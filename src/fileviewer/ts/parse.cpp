/*
 * Reduces manifests, configurations and declaration sources to the few values a lookup needs,
 * without touching the disk or keeping state between calls. Manifest text goes through the JSON
 * parser, and its `exports` value later through a depth-limited walk; declaration sources are
 * scanned line by line for fixed markers, not parsed as TypeScript. The two alias functions work
 * as a pair: what the pattern captures is put into the target.
 */
#include "fileviewer/ts/parse.h"

#include <array>

#include "common/json_file.h"
#include "common/text.h"

namespace velmaro::ts {

namespace {

// Calls f(line) for each piece of the text between "\n"s.
template <class F>
void each_line(std::string_view text, F f) {
  // Text without a newline, even empty text, gives one call, and a closing newline gives a last
  // empty piece. A "\r" stays in the piece.
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    f(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

std::optional<std::string> text_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> target_at(const Json& v, int depth) {
  if (v.is_string()) return v.get<std::string>();
  // Strings are answered before the depth is checked, so one at depth 64 still counts while an
  // object there gives none.
  if (!v.is_object() || depth >= kExportsDepth) return std::nullopt;
  const char* tried = v.contains("types") ? "types" : v.contains("typings") ? "typings" : nullptr;
  if (tried) {
    if (auto t = target_at(*v.find(tried), depth + 1)) return t;
  }
  // The member tried above gives none again, so it is left out: each value is walked once.
  for (const auto& [key, member] : v.items()) {
    if (tried && key == tried) continue;
    // {"import": {"types": "./a.d.ts"}, "require": "./a.js"} has neither types key at its top, so
    // `import` is walked first and gives "./a.d.ts".
    if (auto t = target_at(member, depth + 1)) return t;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Json> parse_json(std::string_view text) {
  return parse_json_from_disk(text);
}

std::optional<Manifest> parse_manifest(std::string_view text) {
  auto j = parse_json(text);
  if (!j) return std::nullopt;
  Manifest m;
  if (!j->is_object()) return m;
  // A `types` of another kind hides `typings`.
  m.types = j->contains("types") ? text_member(*j, "types") : text_member(*j, "typings");
  m.main = text_member(*j, "main");
  if (auto it = j->find("exports"); it != j->end()) m.exports = std::move(*it);
  return m;
}

std::optional<std::string> exports_target(const Json& value) {
  return target_at(value, 0);
}

std::string cut_line_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  each_line(text, [&](std::string_view line) {
    // The newline goes before each line but the first, so the result has exactly as many lines as
    // the text.
    if (!first) out += '\n';
    first = false;
    out += line.substr(0, line.find("//"));
  });
  return out;
}

std::optional<std::string> alias_capture(std::string_view pattern, std::string_view specifier) {
  if (pattern.ends_with('*')) {
    std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    if (!specifier.starts_with(prefix)) return std::nullopt;
    return std::string(specifier.substr(prefix.size()));
  }
  if (pattern == specifier) return std::string();
  return std::nullopt;
}

std::string apply_capture(std::string_view target, std::string_view capture) {
  std::string out;
  for (char c : target) {
    if (c == '*')
      out += capture;
    else
      out += c;
  }
  return out;
}

std::vector<RefValue> reference_values(std::string_view text) {
  struct Marker {
    std::string_view text;
    char close;
    RefValue::Kind kind;
  };
  using K = RefValue::Kind;
  static constexpr std::array<Marker, 8> kMarkers = {{
      {"reference path=\"", '"', K::Path},
      {"reference types=\"", '"', K::Types},
      {"from '", '\'', K::Module},
      {"from \"", '"', K::Module},
      {"import('", '\'', K::Module},
      {"import(\"", '"', K::Module},
      {"require('", '\'', K::Module},
      {"require(\"", '"', K::Module},
  }};
  std::vector<RefValue> out;
  each_line(text, [&](std::string_view raw) {
    std::string_view line = unicode_trim(raw);
    // The table's order decides, not the place in the line: one with both "from '" and "require('"
    // gives the "from" reference.
    for (const Marker& m : kMarkers) {
      size_t at = line.find(m.text);
      if (at == std::string_view::npos) continue;
      std::string_view rest = line.substr(at + m.text.size());
      // The line "export * from './a';" gives "./a". Without a closing quote the value runs to the
      // end of the line.
      std::string_view value = rest.substr(0, rest.find(m.close));
      if (!value.empty()) out.push_back({m.kind, std::string(value)});
      return;
    }
  });
  return out;
}

bool has_declaration_marker(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kMarkers = {
      "declare global", "declare module ", "export declare global", "export declare module "};
  bool found = false;
  each_line(text, [&](std::string_view raw) {
    // each_line cannot be stopped early, so once a marker is found the remaining lines are passed
    // over.
    if (found) return;
    std::string_view trimmed = unicode_trim(raw);
    if (trimmed.empty()) return;
    // Only the leading white space goes: "declare module " keeps its trailing space.
    std::string_view line = raw.substr(static_cast<size_t>(trimmed.data() - raw.data()));
    for (std::string_view m : kMarkers)
      if (line.starts_with(m)) found = true;
  });
  return found;
}

}  // namespace velmaro::ts

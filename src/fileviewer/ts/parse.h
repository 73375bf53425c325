// Readers of the text the declaration lookup finds on disk: package manifests, TypeScript
// configurations and declaration files. They come from folders nobody vets, so each reader takes
// any bytes and answers a value or none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/answer.h"

namespace velmaro::ts {

// JSON text as a value (objects with their keys in byte order); none when it does not parse or
// nests too deep (parse_json_from_disk).
std::optional<Json> parse_json(std::string_view text);

// The members of a package.json the lookup uses.
struct Manifest {
  std::optional<std::string> types;  // `types`, else `typings` when `types` is absent
  std::optional<std::string> main;
  Json exports;  // null when absent
};
// None when the text does not parse; an empty manifest when its top level is not an object.
std::optional<Manifest> parse_manifest(std::string_view text);

// The file an `exports` value leads to: a string itself; of an object its `types`, else
// `typings`, else the first target among its members in key order. Nesting deeper than
// kExportsDepth gives none.
inline constexpr int kExportsDepth = 64;
std::optional<std::string> exports_target(const Json& value);

// A configuration's text with every line cut at its first "//".
std::string cut_line_comments(std::string_view text);

// What `specifier` captures of a `paths` pattern ("prefix*", "*" or an exact name); none when
// it does not match.
std::optional<std::string> alias_capture(std::string_view pattern, std::string_view specifier);
// The target with every "*" replaced by the capture.
std::string apply_capture(std::string_view target, std::string_view capture);

// One reference of a declaration file, before it is looked up.
struct RefValue {
  enum class Kind { Path, Types, Module };
  Kind kind;
  std::string value;
};
// At most one reference per line, in order: the first marker (in a fixed order) found in the
// line, at its first occurrence.
std::vector<RefValue> reference_values(std::string_view text);

// Whether a line of the text begins, after its leading white space, with a global or ambient
// module declaration.
bool has_declaration_marker(std::string_view text);

}  // namespace velmaro::ts

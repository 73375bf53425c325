// Readers of what the TypeScript declaration lookup finds in the user's folders: package
// manifests with their `exports` maps, configurations (cut at line comments, their `paths`
// patterns), declaration texts scanned for references, and the path text rules.
#include "common/text.h"
#include "fileviewer/ts/collect.h"
#include "fileviewer/ts/parse.h"
#include "fileviewer/ts/paths.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::ts;

namespace {

size_t line_count(std::string_view s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) + 1;
}

void check_manifest_and_config(std::string_view text) {
  if (auto m = parse_manifest(text)) {
    // Any `exports` value, however nested, gives a target or none without exhausting anything.
    (void)exports_target(m->exports);
  }
  if (auto j = parse_json(text)) {
    (void)exports_target(*j);
    // The readers keep members of a configuration (its typeRoots) by copying them.
    Json copy = *j;
    FUZZ_CHECK(copy == *j);
  }
  std::string cut = cut_line_comments(text);
  FUZZ_CHECK(cut.find("//") == std::string::npos);
  FUZZ_CHECK(line_count(cut) == line_count(text));
  (void)parse_json(cut);
}

void check_references(std::string_view text) {
  auto refs = reference_values(text);
  FUZZ_CHECK(refs.size() <= line_count(text));
  for (const RefValue& r : refs) {
    FUZZ_CHECK(!r.value.empty());
    FUZZ_CHECK(r.value.find('\n') == std::string::npos);
  }
  (void)has_declaration_marker(text);
}

// The answers' own JSON string writer writes what the JSON library would.
void check_json_string(std::string_view text) {
  std::string utf8 = lossy_utf8(text);
  std::string ours;
  append_quoted(ours, utf8);
  FUZZ_CHECK(ours == Json(utf8).dump());
}

void check_paths(std::string_view a, std::string_view b) {
  std::string n = normalize_lexically(a);
  FUZZ_CHECK(normalize_lexically(n) == n);
  // An absolute path keeps no "." or ".." component.
  if (n.starts_with('/')) {
    for (size_t at = 0; at != std::string::npos;) {
      size_t next = n.find('/', at + 1);
      std::string_view c = std::string_view(n).substr(at + 1, next - at - 1);
      FUZZ_CHECK(c != "." && c != "..");
      at = next;
    }
  }
  std::string v = to_virtual_path(a);
  FUZZ_CHECK(is_valid_utf8(v) && v.find('\\') == std::string::npos);
  FUZZ_CHECK(pnpm_rewrite(v).size() <= v.size());
  FUZZ_CHECK(relative_specifier(a, b).starts_with('.'));
  if (auto capture = alias_capture(a, b)) {
    // The pattern's prefix and the capture give back the specifier.
    std::string_view prefix = a.ends_with('*') ? a.substr(0, a.size() - 1) : a;
    FUZZ_CHECK(std::string(prefix) + *capture == b);
    FUZZ_CHECK(apply_capture("*", *capture) == *capture);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  check_manifest_and_config(text);
  check_references(text);
  check_json_string(text);
  size_t nl = text.find('\n');
  std::string_view first = text.substr(0, nl);
  std::string_view rest = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  check_paths(first, rest.substr(0, rest.find('\n')));
  return 0;
}

// Path aliases: the `paths` map of the nearest TypeScript configurations turns "@/x" into a
// folder of the project, which is then resolved as a relative import.
#include <array>

#include "common/text.h"
#include "fileviewer/ts/disk.h"
#include "fileviewer/ts/module.h"
#include "fileviewer/ts/parse.h"
#include "fileviewer/ts/paths.h"
#include "fileviewer/ts/ts.h"
#include "fileviewer/ts/watched.h"

namespace velmaro::ts {

namespace {

constexpr std::array<std::string_view, 3> kConfigNames = {"tsconfig.json", "tsconfig.base.json",
                                                          "tsconfig.app.json"};

// compilerOptions of a configuration that declares `paths`; none for anything else. Only line
// comments are understood: a file with block comments or trailing commas gives no aliases.
std::optional<Json> options_with_paths(const std::string& file) {
  auto text = read_capped(file, kDeclarationCap);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto config = parse_json(cut_line_comments(*text));
  if (!config || !config->is_object()) return std::nullopt;
  auto options = config->find("compilerOptions");
  if (options == config->end() || !options->is_object()) return std::nullopt;
  auto paths = options->find("paths");
  if (paths == options->end() || !paths->is_object()) return std::nullopt;
  return std::move(*options);
}

// The first existing target of a matching pattern in the configuration of folder `d`.
std::optional<std::string> alias_candidate(const std::string& d, const Json& options,
                                           const std::string& specifier) {
  std::string base_url = ".";
  if (auto it = options.find("baseUrl"); it != options.end() && it->is_string())
    base_url = it->get<std::string>();
  // The map's keys come in byte order: "@/*" is tried before "@app/*".
  for (const auto& [pattern, targets] : options.find("paths")->items()) {
    auto capture = alias_capture(pattern, specifier);
    if (!capture || !targets.is_array() || targets.empty() || !targets[0].is_string()) continue;
    std::string candidate =
        join(join(d, base_url), apply_capture(targets[0].get<std::string>(), *capture));
    if (exists(candidate)) return candidate;
  }
  return std::nullopt;
}

Answer alias_answer(const std::string& from_file, const std::string& module_name) {
  std::string start = parent_of(from_file).value_or(from_file);
  auto relative = walk_up(start, [&](const std::string& d) -> std::optional<std::string> {
    for (std::string_view name : kConfigNames) {
      std::string file = join(d, name);
      if (!is_file(file)) continue;
      auto options = options_with_paths(file);
      if (!options) continue;
      if (auto candidate = alias_candidate(d, *options, module_name))
        return relative_specifier(start, *candidate);
    }
    return std::nullopt;
  });
  if (!relative) return to_answer(miss("别名 " + module_name + " 未能解析"));
  return to_answer(resolve_module_result(from_file, *relative));
}

}  // namespace

Answer resolve_alias(const std::string& from_file, const std::string& module_name) {
  return watched_answer(std::string("a", 2) + from_file + '\0' + module_name,
                        [&] { return alias_answer(from_file, module_name); });
}

}  // namespace velmaro::ts

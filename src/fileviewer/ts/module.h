// Module resolution as a function, shared by the module and alias commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/answer.h"
#include "fileviewer/ts/collect.h"

namespace velmaro::ts {

// The answer of one import: {resolved, entry, files, types_field, error}.
struct ResolveResult {
  bool resolved = false;
  std::optional<std::string> entry;
  std::vector<TsFile> files;
  std::optional<std::string> types_field;
  std::optional<std::string> error;
};
ResolveResult resolve_module_result(const std::string& from_file, const std::string& specifier);
// Nothing found, `error` set.
ResolveResult miss(std::string error);
// The answer's text alone: it carries megabytes of declarations, and the page gets only text.
Answer to_answer(const ResolveResult& result);
// The folder imports of `from_file` are looked up from: itself when it is a folder or has no
// parent, else its parent.
std::string base_directory(const std::string& from_file);

}  // namespace velmaro::ts

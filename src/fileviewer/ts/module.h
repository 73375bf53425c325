// Module resolution as a function, shared by the module and alias commands.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velmaro::ts {

// {resolved, entry, files, types_field, error} for one import.
nlohmann::ordered_json resolve_module_record(const std::string& from_file,
                                             const std::string& specifier);
// The record of a miss: nothing found, `error` set.
nlohmann::ordered_json miss_record(const std::string& error);
// The folder imports of `from_file` are looked up from: itself when it is a folder or has no
// parent, else its parent.
std::string base_directory(const std::string& from_file);

}  // namespace velmaro::ts

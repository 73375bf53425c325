// The editor's TypeScript and JavaScript declaration lookup: the three fv_ts_ commands.
//
// The editor's language service cannot read the disk, so each command finds declaration files
// below the user's folders and their node_modules and answers them as text, with every file they
// reference. A module that cannot be found is a normal answer with its `error` set; the commands
// themselves never fail once their arguments are read.
#pragma once

#include <string>

#include "common/answer.h"

namespace velmaro::ts {

// Where the declarations of `module_name`, imported by `from_file` (a file or a folder), lie:
// {resolved, entry, files, types_field, error}.
Answer resolve_module(const std::string& from_file, const std::string& module_name);

// `module_name` through the `paths` aliases of the nearest TypeScript configurations, then as
// resolve_module; the same record.
Answer resolve_alias(const std::string& from_file, const std::string& module_name);

// The project root of `from_file` and its global declarations: {root, files}.
Answer global_dts(const std::string& from_file);

}  // namespace velmaro::ts

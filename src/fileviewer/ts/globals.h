// The scan of a project's folders for declaration files, shared with its tests.
#pragma once

#include <string>
#include <vector>

namespace velmaro::ts {

// The .d.ts files below `dir`, and the .ts/.tsx sources that declare globals or ambient modules,
// in the order the file system lists them: at most 600, at most 8 folders deep, without
// dependency, build and hidden folders, links to folders not followed.
std::vector<std::string> scan_declarations(const std::string& dir);

}  // namespace velmaro::ts

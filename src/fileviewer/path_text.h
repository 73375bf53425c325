// Path texts as the file commands take them apart: parent folder, file name, joining. Purely
// textual (no file-system access), on '/'-separated paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::fileviewer {

// The folder path joined with a name; no separator is added when the folder already ends with
// one.
std::string join_path(std::string_view dir, std::string_view name);
// The parent of a path, ignoring trailing separators: "a/b/" → "a", "/a" → "/", "a" → "" (none),
// "/" → "" (none).
std::string parent_path(std::string_view path);
// The path of the entry that `path` names, without trailing separators and trailing "."
// components: "ws/link/" and "ws/link/." name the link itself, as "ws/link" does, whereas the
// system would resolve them to what the link points to. "/" stays "/", "." stays ".".
std::string entry_path(std::string_view path);
// The last component, ignoring trailing separators and "." components; nullopt for a root, an
// empty path or one that ends in "..".
std::optional<std::string> file_name(std::string_view path);

}  // namespace velmaro::fileviewer

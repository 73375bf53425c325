// Helpers the gateway's source files share; not part of the area's interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::gateway::detail {

// Unicode White_Space removed at both ends.
std::string_view trim_unicode(std::string_view s);
// An existing regular file: a folder or a dangling link does not count.
bool is_file(const std::string& path);
std::string join(const std::string& dir, std::string_view name);
std::optional<std::string> parent_of(const std::string& path);
// Lower-cased with "/" and "\" alike, for the Windows-shaped path tests.
std::string folded_path(std::string_view path);

}  // namespace velmaro::gateway::detail

// Environment variables the program forces on itself (webview settings), remembered so that
// child processes get the user's own values back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmaro::platform {

// Sets NAME=value for this process, remembering the user's value (or its absence) the first time.
void force_env(const std::string& name, const std::string& value);

// The environment for a child: this process's environment with forced variables restored and
// `overrides` applied (a value sets, nullopt removes).
using EnvOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;
std::vector<std::string> child_environment(const EnvOverrides& overrides = {});

// The value of a variable when it is set and valid UTF-8.
std::optional<std::string> env_utf8(const char* name);

}  // namespace velmaro::platform

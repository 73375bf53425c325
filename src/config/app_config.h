// The program's static configuration: identity, the three start-up windows, the build
// settings, the permissions of the pages' built-in commands and the default window icon.
#pragma once

#include <string>
#include <vector>

#include "framework/app_config.h"

namespace velmaro::config {

// Where pages load from during development (VELMARO_DEV_SERVER builds) instead of the
// embedded files.
inline constexpr const char* kDevServerUrl = "http://localhost:1420/";
// What the shell plugin's `open` accepts: a mail address, a telephone number or a web address.
inline constexpr const char* kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// The whole configuration; the same value on every call. The asset handler serves the embedded
// front end under the app origin.
framework::AppConfig build_app_context();

// The built-in page commands the pages may call, "family|command" (see builtins in the
// framework); everything else is refused.
std::vector<std::string> allowed_builtins();

// The 32 × 32 RGBA default window icon.
std::vector<uint8_t> default_icon_rgba();

}  // namespace velmaro::config

// Opening a path or address with the desktop's default handler (the file manager for folders).
#pragma once

#include <string>

#include "common/expected.h"

namespace velmaro::platform {

struct Opened {};

// Runs the desktop opener (xdg-open) with the path as one argument and waits for it. The error
// describes a start failure or a failing exit status.
Expected<Opened> open_with_default_app(const std::string& path_or_url);

}  // namespace velmaro::platform

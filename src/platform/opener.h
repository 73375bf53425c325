// Opening a path or address with the desktop's default handler (the file manager for folders).
#pragma once

#include <chrono>
#include <string>

#include "common/expected.h"

namespace velmaro::platform {

struct Opened {};

// Runs the desktop opener (xdg-open) with the path as one argument and waits for it. The error
// describes a start failure or a failing exit status.
Expected<Opened> open_with_default_app(const std::string& path_or_url);

// Hands a local path to its default application without waiting for that application to end:
// answers when the opener has exited (its status decides), or once it has run for `hand_over`
// (an opener without a desktop session runs the application in the foreground), leaving it to a
// background reaper. A path that starts with "-" is passed as "./-…", never as an option.
Expected<Opened> hand_to_default_app(const std::string& path,
                                     std::chrono::milliseconds hand_over = std::chrono::seconds(3));

}  // namespace velmaro::platform

// Showing a path in the file manager (fv_reveal_in_explorer) and opening it with its default
// application (fv_open_with_default_app).
#pragma once

#include <chrono>
#include <string>

#include "common/expected.h"
#include "fileviewer/file_ops.h"

namespace velmaro::fileviewer {

// Asks the desktop's file manager to show the item selected
// (org.freedesktop.FileManager1.ShowItems on the session bus, bounded by `bus_limit`); without
// one, opens the folder (the path itself when it is a folder, else its parent) instead.
Expected<void> reveal_in_file_manager(
    const std::string& path, std::chrono::milliseconds bus_limit = std::chrono::seconds(5));

// Hands the path (a file or a folder) to its default application; answers once it was handed
// over, not when the application ends.
Expected<void> open_with_default_app(const std::string& path);

}  // namespace velmaro::fileviewer

// The GTK clipboard (the CLIPBOARD selection of the display) behind the clipboard interface.
// GTK may only be used on its main loop, so every operation is posted there and awaited with a
// bound; an owner that does not answer within `owner_limit` reads as busy.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "fileviewer/clipboard.h"

namespace velmaro::fileviewer {

using RunOnMain = std::function<void(std::function<void()>)>;

std::shared_ptr<ClipboardBackend> make_gtk_clipboard(
    RunOnMain run_on_main, std::chrono::milliseconds owner_limit = std::chrono::seconds(1),
    std::chrono::milliseconds main_limit = std::chrono::seconds(10));

}  // namespace velmaro::fileviewer

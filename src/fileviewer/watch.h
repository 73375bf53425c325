// Watching the open workspace folder for changes on disk (fv_watch_start, fv_watch_stop): the
// changed paths go to every window as "fv://fs-change" {root, paths}, in batches sent once 180 ms
// pass without a change (at the latest 1 s after a batch's first path). One watcher per process.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "fileviewer/file_ops.h"
#include "framework/app.h"

namespace velmaro::fileviewer {

// Folder names below the root that are neither watched nor reported (nor are files so named).
inline constexpr std::array<std::string_view, 12> WATCH_IGNORED_DIR_NAMES = {
    "node_modules", ".git",  "dist",     "dist-verify", "build", "target",
    ".next",        ".nuxt", "coverage", "__pycache__", ".venv", ".cache"};
bool is_watch_ignored_name(std::string_view name);  // A-Z lower-cased first

inline constexpr std::string_view kFsChangeEvent = "fv://fs-change";

// Test seam: runs on the watch thread before each read of the change queue.
struct WatchHooks {
  std::function<void()> before_read;
};

// Replaces the running watcher (if any) with one on `root`; a failed start leaves none running.
// The watcher emits through `emitter` and keeps it: the program passes the application's link,
// so a batch that falls due while the program ends never reaches an application that has gone.
Expected<void> watch_start(const std::string& root, std::shared_ptr<framework::Emitter> emitter,
                           const WatchHooks* hooks = nullptr);
// Ends the running watcher and waits for its thread; nothing when none runs.
void watch_stop();

}  // namespace velmaro::fileviewer

// What the shell does with its windows once the loop runs: the setup hook, the window-event
// handler (closing main ends the program, closing game only hides it), the test whether the
// main window is really in front of the user, and the two commands built on it.
#pragma once

#include "common/answer.h"
#include "framework/app.h"

namespace velmaro::shell {

// Called once at the loop's first turn, after the configured windows exist. A failure is
// fatal: the main window is missing or cannot be titled.
Expected<void> app_setup(framework::AppHandle& app);

// For every event of every window, on the main thread.
void on_window_event(framework::AppHandle& app, framework::Window& window,
                     framework::WindowEvent& event);

// Visible, not minimised, and the desktop's active window is ours (or there is none).
bool is_main_window_shown(framework::Window& main);

Answer show_main_window(framework::AppHandle& app);
Answer is_main_window_visible(framework::AppHandle& app);

}  // namespace velmaro::shell

// The game and file viewer windows: opening, re-targeting, closing, and putting the pet and game
// windows away at sign-out.
#pragma once

#include <optional>
#include <string>

#include "common/answer.h"
#include "framework/app.h"

namespace velmaro::shell {

Answer open_game_window(framework::AppHandle& app, const std::optional<std::string>& game_type,
                        const std::optional<std::string>& query);
// Runs its window work on the main thread and waits for it; call it from a task.
Answer open_fileviewer_window(framework::AppHandle& app);
Answer close_game_window(framework::AppHandle& app);
Answer close_aux_windows(framework::AppHandle& app);

// The sizes, as pure functions of the primary monitor (nullopt: none could be had).
struct AuxSize {
  double width, height, min_width, min_height;  // logical pixels
};
AuxSize game_window_size(const std::optional<framework::Monitor>& primary);
AuxSize fileviewer_window_size(const std::optional<framework::Monitor>& primary);
std::string game_route(const std::optional<std::string>& game_type);
std::string game_page_url(const std::string& route, const std::optional<std::string>& query);

}  // namespace velmaro::shell

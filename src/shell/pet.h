// The desktop pet's native side: whether it is enabled, which skin it wears, where its window is
// placed and how the page resizes it around an anchor. Nothing is stored between runs.
#pragma once

#include <optional>
#include <string>

#include "common/answer.h"
#include "framework/app.h"

namespace velmaro::shell {

Answer get_pet_enabled();
Answer set_pet_enabled(framework::AppHandle& app, bool enabled);
Answer get_pet_skin_pref();
Answer set_pet_skin_pref(framework::AppHandle& app, const std::string& pref);
Answer set_pet_theme(framework::AppHandle& app, const std::string& theme);
Answer get_pet_skin();
Answer set_pet_window_bounds(framework::AppHandle& app, int32_t width, int32_t height,
                             const std::string& anchor);

std::string resolve_pet_skin();
void emit_pet_skin_changed(framework::AppHandle& app);
// Clears the enabled flag (sign-out); answers the previous value.
bool take_pet_enabled();
// Bottom-right corner of the window's monitor, 20 px from the right and 60 px from the bottom.
void place_pet_window(framework::Window& pet);

// The geometry, as pure functions over physical pixels.
framework::Rect pet_corner_position(const framework::Rect& monitor, int outer_width,
                                    int outer_height);
struct PetBounds {
  framework::Rect rect;  // the new outer rectangle
  int l, t, r, b;        // borders between the two rectangles
};
// `window` is the current window rectangle, `outer` the framework's outer rectangle;
// nullopt for an unknown anchor.
std::optional<PetBounds> pet_bounds(const framework::Rect& window, const framework::Rect& outer,
                                    int32_t width, int32_t height, const std::string& anchor);

// Reset for tests: disabled, no preference, no theme.
void reset_pet_state_for_tests();

}  // namespace velmaro::shell

/*
 * Keeps the enabled flag, skin preference and theme in process-wide variables and drives the
 * window labelled "pet". Enabling shows that window, or creates it hidden, places it in a monitor
 * corner and then shows it; disabling hides it. Preference and theme feed one resolver, whose
 * result is emitted when a change may affect it. Resizing computes a new rectangle from the
 * current one and an anchor.
 */
#include "shell/pet.h"

#include <atomic>
#include <mutex>

#include "common/log.h"

namespace velmaro::shell {
namespace {

std::atomic<bool> g_pet_enabled{false};

// Reading hands out a copy, so no caller keeps the lock or a reference that a later write could
// change.
struct Slot {
  std::mutex mu;
  std::optional<std::string> value;
  std::optional<std::string> get() {
    std::lock_guard lock(mu);
    return value;
  }
  void set(std::string v) {
    std::lock_guard lock(mu);
    value = std::move(v);
  }
};
// Empty until first set, which reads as "auto".
Slot g_skin_pref;
Slot g_theme;

framework::WindowConfig pet_window_config() {
  framework::WindowConfig c;
  c.label = "pet";
  c.url = "index.html#/pet";
  c.title = "桌宠";
  c.width = 100;
  c.height = 100;
  c.min_width = 80;
  c.min_height = 80;
  c.resizable = true;
  c.visible = false;
  c.transparent = true;
  c.decorations = false;
  c.always_on_top = true;
  c.focus = false;
  c.skip_taskbar = true;
  c.shadow = false;
  c.background = framework::Rgba{0, 0, 0, 0};
  c.unload_hidden_after_s = 10;  // as the configured pet window
  return c;
}

}  // namespace

Answer get_pet_enabled() {
  return Answer::value(g_pet_enabled.load());
}

// Reads and clears in one atomic step, so of two concurrent callers only one can get true. The
// window is left alone and no event goes out.
bool take_pet_enabled() {
  return g_pet_enabled.exchange(false);
}

// An error return skips the event; disabling without a window is still announced.
Answer set_pet_enabled(framework::AppHandle& app, bool enabled) {
  g_pet_enabled.store(enabled);
  auto pet = app.get_window("pet");
  if (enabled && pet) {
    if (auto r = pet->show(); !r) return Answer::fail("显示桌宠失败: " + r.error());
  } else if (enabled) {
    auto created = app.create_window(pet_window_config());
    if (!created) return Answer::fail("创建桌宠窗口失败: " + created.error());
    place_pet_window(**created);
    (void)(*created)->show();
  } else if (pet) {
    if (auto r = pet->hide(); !r) return Answer::fail("隐藏桌宠失败: " + r.error());
  }
  (void)app.emit("pet-enabled-changed", enabled);
  return Answer::null();
}

// An explicit preference wins: "auto" with theme "dark" gives "dark", but "light" with that theme
// stays "light".
std::string resolve_pet_skin() {
  auto pref = g_skin_pref.get();
  if (pref && *pref != "auto") return *pref;
  if (auto theme = g_theme.get()) return *theme;
  return "light";
}

void emit_pet_skin_changed(framework::AppHandle& app) {
  (void)app.emit("pet-skin-changed", resolve_pet_skin());
}

Answer get_pet_skin_pref() {
  return Answer::value(g_skin_pref.get().value_or("auto"));
}

Answer set_pet_skin_pref(framework::AppHandle& app, const std::string& pref) {
  g_skin_pref.set(pref);
  emit_pet_skin_changed(app);
  return Answer::null();
}

Answer set_pet_theme(framework::AppHandle& app, const std::string& theme) {
  g_theme.set(theme);
  auto pref = g_skin_pref.get();
  // An explicit preference masks the theme, so the resolved skin is unchanged and needs no event.
  if (!pref || *pref == "auto") emit_pet_skin_changed(app);
  return Answer::null();
}

Answer get_pet_skin() {
  return Answer::value(resolve_pet_skin());
}

// A 100x100 window on a 1920x1080 monitor at (0,0) lands at (1800,920). Adding the monitor's
// origin keeps this right on a second screen.
framework::Rect pet_corner_position(const framework::Rect& m, int outer_width, int outer_height) {
  return {m.x + m.width - outer_width - 20, m.y + m.height - outer_height - 60, outer_width,
          outer_height};
}

void place_pet_window(framework::Window& pet) {
  auto monitor = pet.current_monitor();
  if (!monitor || !*monitor) return;
  auto outer = pet.outer_rect();
  if (!outer) return;
  (void)pet.set_outer_rect(pet_corner_position((*monitor)->bounds, outer->width, outer->height));
}

std::optional<PetBounds> pet_bounds(const framework::Rect& window, const framework::Rect& outer,
                                    int32_t width, int32_t height, const std::string& anchor) {
  const int left = window.x, top = window.y, right = window.x + window.width,
            bottom = window.y + window.height;
  PetBounds b;
  // Window (100,100) 200x200 around outer (108,100) 184x192 gives borders l 8, t 0, r 8, b 8. A
  // requested 100x120 then grows to 116x128, and "bottom-right" puts it at (184,172), keeping the
  // right and bottom edges at 300.
  b.l = outer.x - left;
  b.t = outer.y - top;
  b.r = right - outer.x - outer.width;
  b.b = bottom - outer.y - outer.height;
  const int real_w = width + b.l + b.r, real_h = height + b.t + b.b;
  int x, y;
  if (anchor == "top-right") {
    x = right - real_w;
    y = top;
  } else if (anchor == "bottom-right") {
    x = right - real_w;
    y = bottom - real_h;
  } else if (anchor == "bottom-center") {
    // With left 100 and right 300, a width of 116 gives x 142; a width of 301 gives 100 + (-101) /
    // 2 = 50.
    x = left + (right - left - real_w) / 2;  // C++ division truncates toward zero
    y = bottom - real_h;
  } else {
    return std::nullopt;
  }
  b.rect = {x, y, real_w, real_h};
  return b;
}

Answer set_pet_window_bounds(framework::AppHandle& app, int32_t width, int32_t height,
                             const std::string& anchor) {
  auto pet = app.get_window("pet");
  if (!pet) return Answer::fail("桌宠窗口不存在");
  auto window = pet->outer_rect();
  if (!window) return Answer::fail("GetWindowRect 读取桌宠窗口矩形失败");
  auto outer = pet->outer_rect();
  if (!outer) return Answer::fail("读取桌宠窗口位置失败: " + outer.error());
  auto bounds = pet_bounds(*window, *outer, width, height, anchor);
  if (!bounds) return Answer::fail("未知的桌宠窗口锚点: " + anchor);
  const auto& w = *window;
  const auto& o = *outer;
  VLOG_INFO(
      "quorvel_lib",
      "pet bounds: anchor={} rect=({},{})-({},{}) outer=({},{}) {}x{} borders l{} t{} r{} b{} "
      "-> real ({},{}) {}x{}",
      anchor, w.x, w.y, w.x + w.width, w.y + w.height, o.x, o.y, o.width, o.height, bounds->l,
      bounds->t, bounds->r, bounds->b, bounds->rect.x, bounds->rect.y, bounds->rect.width,
      bounds->rect.height);
  if (!pet->set_outer_rect(bounds->rect)) return Answer::fail("SetWindowPos 设置桌宠窗口位置失败");
  return Answer::null();
}

void reset_pet_state_for_tests() {
  g_pet_enabled.store(false);
  // Locks directly because the mutex is not recursive: calling get or set while holding it would
  // deadlock.
  std::lock_guard a(g_skin_pref.mu);
  g_skin_pref.value.reset();
  std::lock_guard b(g_theme.mu);
  g_theme.value.reset();
}

}  // namespace velmaro::shell

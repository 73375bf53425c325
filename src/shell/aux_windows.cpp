/*
 * Opens, re-targets and puts away the secondary windows, each found by its fixed label so that a
 * second request reuses the existing window. Sizes come from the primary monitor's work area in
 * logical pixels, with fixed sizes when no monitor is known. The game window is driven by the URL
 * hash, while the file viewer does its window work in a main-thread task whose answer comes back
 * through a promise. Sign-out hides the pet and game windows instead of closing them.
 */
#include "shell/aux_windows.h"

#include <algorithm>
#include <future>

#include "common/log.h"
#include "shell/pet.h"

namespace velmaro::shell {
namespace {

// The work area in logical pixels.
std::pair<double, double> logical_work_area(const framework::Monitor& m) {
  // A scale of zero or less counts as 1, which avoids dividing by zero. At scale 2, a work area
  // 3840 wide becomes 1920.
  double scale = m.scale > 0 ? m.scale : 1.0;
  return {m.work_area.width / scale, m.work_area.height / scale};
}

}  // namespace

// An unknown or missing type leads to the general game page, so the result is one of three fixed
// routes.
std::string game_route(const std::optional<std::string>& game_type) {
  if (game_type == "go") return "/game/go";
  if (game_type == "xiangqi") return "/game/xiangqi";
  return "/game";
}

// The query must stand before the '#', or it would become part of the hash. An empty query adds no
// '?'.
std::string game_page_url(const std::string& route, const std::optional<std::string>& query) {
  if (query && !query->empty()) return "index.html?" + *query + "#" + route;
  return "index.html#" + route;
}

AuxSize game_window_size(const std::optional<framework::Monitor>& primary) {
  if (!primary) return {900, 700, 520, 420};
  auto [w, h] = logical_work_area(*primary);
  // Size and minimum are both cut from w1 and h1, so the minimum never exceeds the size. An 800 by
  // 600 area gives w1 = 760 and h1 = 528, so the window is 760 by 528 with a minimum of 520 by
  // 420.
  double w1 = std::max(w - 16 - 24, 320.0), h1 = std::max(h - 48 - 24, 300.0);
  return {std::min(w1, 900.0), std::min(h1, 700.0), std::min(w1, 520.0), std::min(h1, 420.0)};
}

AuxSize fileviewer_window_size(const std::optional<framework::Monitor>& primary) {
  if (!primary) return {1400, 900, 900, 600};
  auto [w, h] = logical_work_area(*primary);
  // The floors of 640 and 420 apply to the size alone. A 1366 by 768 area gives 1342 by 712 with a
  // minimum of 900 by 600.
  double aw = w - 24, ah = h - 56;
  return {std::max(std::min(aw, 1400.0), 640.0), std::max(std::min(ah, 900.0), 420.0),
          std::min(aw, 900.0), std::min(ah, 600.0)};
}

Answer open_game_window(framework::AppHandle& app, const std::optional<std::string>& game_type,
                        const std::optional<std::string>& query) {
  std::string route = game_route(game_type);
  if (auto game = app.get_window("game")) {
    // Never shown yet, the window has no page: it loads the one asked for, as a new window would.
    auto held = game->replace_held_page(game_page_url(route, query));
    std::string hash = route.substr(route.find_first_not_of('/'));
    if (!held || !*held) (void)game->eval("window.location.hash = '#" + hash + "';");
    (void)game->show();
    (void)game->set_focus();
    return Answer::null();
  }
  auto monitor = app.primary_monitor();
  // A failed monitor query counts as no monitor, so it does not stop the window from opening.
  AuxSize size = game_window_size(monitor ? *monitor : std::nullopt);
  framework::WindowConfig c;
  c.label = "game";
  c.url = game_page_url(route, query);
  c.title = "游戏";
  c.width = size.width;
  c.height = size.height;
  c.min_width = size.min_width;
  c.min_height = size.min_height;
  c.center = true;
  auto created = app.create_window(c);
  if (!created) return Answer::fail("创建游戏窗口失败: " + created.error());
  return Answer::null();
}

Answer open_fileviewer_window(framework::AppHandle& app) {
  // Window work belongs to the main thread; the task waits for it there.
  auto done = std::make_shared<std::promise<Answer>>();
  auto answer = done->get_future();
  // `app` can be captured by reference because this function blocks on the future until the task
  // has answered. Each path through the task must set the promise exactly once, or the caller
  // would wait forever.
  app.run_on_main([&app, done] {
    if (auto viewer = app.get_window("fileviewer")) {
      (void)viewer->unminimize();
      (void)viewer->show();
      (void)viewer->set_focus();
      done->set_value(Answer::null());
      return;
    }
    auto monitor = app.primary_monitor();
    AuxSize size = fileviewer_window_size(monitor ? *monitor : std::nullopt);
    // Stays light when there is no main window or its theme cannot be read.
    bool dark = false;
    if (auto main = app.get_window("main")) {
      auto theme = main->is_dark_theme();
      dark = theme.ok() && *theme;
    }
    framework::WindowConfig c;
    c.label = "fileviewer";
    c.url = "index.html#/fileviewer";
    c.preview_scheme = "fvasset";
    c.title = "文件查看器 - Velmaro";
    c.width = size.width;
    c.height = size.height;
    c.min_width = size.min_width;
    c.min_height = size.min_height;
    c.decorations = false;
    c.center = true;
    c.drag_motion = true;  // the explorer highlights the folder a drop would go to
    c.background = dark ? framework::Rgba{5, 5, 5, 255} : framework::Rgba{251, 251, 255, 255};
    auto created = app.create_window(c);
    done->set_value(created ? Answer::null()
                            : Answer::fail("创建文件查看器窗口失败: " + created.error()));
  });
  return answer.get();
}

Answer close_game_window(framework::AppHandle& app) {
  auto game = app.get_window("game");
  // A window that is already gone counts as closed.
  if (!game) return Answer::null();
  if (auto r = game->close(); !r) return Answer::fail("关闭游戏窗口失败: " + r.error());
  return Answer::null();
}

Answer close_aux_windows(framework::AppHandle& app) {
  take_pet_enabled();
  (void)app.emit("pet-enabled-changed", false);
  if (auto pet = app.get_window("pet")) (void)pet->hide();
  if (auto game = app.get_window("game")) {
    (void)game->eval("window.location.hash = '#/game';");
    (void)game->hide();
  }
  VLOG_INFO("quorvel_lib", "Auxiliary windows (pet/game) hidden on logout");
  return Answer::null();
}

}  // namespace velmaro::shell

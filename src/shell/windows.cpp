#include "shell/windows.h"

#include "common/log.h"
#include "html_preview/html_preview.h"
#include "pty/pty.h"
#include "shell/pet.h"
#include "webrtc/host.h"

namespace velmaro::shell {
namespace {

constexpr const char* kTarget = "quorvel_lib";

using framework::Foreground;
using framework::WindowEvent;
using framework::WindowEventKind;

void on_main_window_event(framework::AppHandle& app, framework::Window& main,
                          const WindowEvent& event) {
  if (event.kind != WindowEventKind::Resized && event.kind != WindowEventKind::Focused) return;
  (void)app.emit_to("pet", "main-window-visibility", is_main_window_shown(main));
}

}  // namespace

Expected<void> app_setup(framework::AppHandle& app) {
  VLOG_INFO(kTarget, "Velmaro app setup complete");
  auto main = app.get_window("main");
  if (!main) return failure("the main window does not exist");
  if (auto r = main->set_title("Velmaro"); !r) return failure(r.error());

  if (auto pet = app.get_window("pet")) {
    place_pet_window(*pet);
    (void)pet->hide();
  }
  if (auto again = app.get_window("main")) {
    std::weak_ptr<framework::Window> weak = again;
    (void)again->listen([&app, weak](const WindowEvent& e) {
      if (auto m = weak.lock()) on_main_window_event(app, *m, e);
    });
  }
  return {};
}

void on_window_event(framework::AppHandle& app, framework::Window& window, WindowEvent& event) {
  // The previews of a window that is gone, or of the page it showed before (reloaded, or
  // loaded again after its web process ended), hold their folders no longer.
  if (event.kind == WindowEventKind::Destroyed || event.kind == WindowEventKind::PageLoaded)
    html_preview::drop_window_roots(window.label());
  // A page's peer connections end with the page.
  if (event.kind == WindowEventKind::Destroyed || event.kind == WindowEventKind::PageLoaded) {
    webrtc::peer_host(app).close_window(window.label());
    // So do the terminal sessions whose output it took: nobody else takes it. Ending them only
    // signals their shells and wakes their threads, and does not keep the main loop waiting.
    pty::pty_host(app).close_window(window.label());
  }
  if (event.kind != WindowEventKind::CloseRequested) return;
  std::string label = window.label();
  if (label == "main") {
    VLOG_INFO(kTarget, "Main window closing, exiting app...");
    if (auto pet = app.get_window("pet")) (void)pet->close();
    app.exit(0);
  } else if (label == "game") {
    event.prevent_close = true;
    (void)window.hide();
  }
}

bool is_main_window_shown(framework::Window& main) {
  auto visible = main.is_visible();
  if (!visible || !*visible) return false;
  auto minimized = main.is_minimized();
  if (minimized && *minimized) return false;
  // Without a handle or an active window the test cannot tell, and then counts main as shown.
  return main.foreground() != Foreground::OtherProcess;
}

Answer show_main_window(framework::AppHandle& app) {
  if (auto main = app.get_window("main")) {
    if (auto r = main->show(); !r) return Answer::fail("显示主窗口失败: " + r.error());
    if (auto r = main->set_focus(); !r) return Answer::fail("聚焦主窗口失败: " + r.error());
    if (auto r = main->unminimize(); !r) return Answer::fail("还原主窗口失败: " + r.error());
  }
  (void)app.emit("main-window-visibility-changed", true);
  return Answer::null();
}

Answer is_main_window_visible(framework::AppHandle& app) {
  auto main = app.get_window("main");
  return Answer::value(main ? is_main_window_shown(*main) : false);
}

}  // namespace velmaro::shell

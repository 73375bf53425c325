/*
 * Pins the application's built-in configuration: its identity, its windows, the built-in commands
 * a page may call and the addresses it may have opened. The expected values are literals, so an
 * intended change to the configuration needs the same change here. The first two tests each build
 * the configuration afresh with build_app_context(), while the last needs only the shell pattern.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "config/app_config.h"

using namespace velmaro;

namespace {
// Compares whole "group|command" names, so an entry never stands for a group or a prefix.
bool allowed(const framework::AppConfig& c, const std::string& name) {
  return std::find(c.allowed_builtins.begin(), c.allowed_builtins.end(), name) !=
         c.allowed_builtins.end();
}
}  // namespace

TEST(AppConfig, IdentityAndTheThreeWindowsInOrder) {
  auto c = config::build_app_context();
  EXPECT_EQ(c.info.product_name, "Velmaro");
  EXPECT_EQ(c.info.version, "1.2.1");
  EXPECT_EQ(c.info.identifier, "com.quorvel.app");
  // The windows are read by position below, so a wrong count has to stop the test before it
  // indexes past the end.
  ASSERT_EQ(c.windows.size(), 3u);
  const auto& main = c.windows[0];
  const auto& pet = c.windows[1];
  const auto& game = c.windows[2];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(pet.label, "pet");
  EXPECT_EQ(game.label, "game");

  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Velmaro");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_TRUE(main.center && main.visible && main.focus && main.shadow);
  // Joined with ||, so each of these flags has to be off; a failure does not say which one was on.
  EXPECT_FALSE(main.decorations || main.transparent || main.always_on_top || main.skip_taskbar);
  // ASSERT, because the next lines dereference the optional.
  ASSERT_TRUE(main.background);
  EXPECT_EQ(main.background->r, 251);
  EXPECT_EQ(main.background->b, 255);

  EXPECT_EQ(pet.url, "index.html#/pet");
  EXPECT_EQ(pet.title, "桌宠");
  EXPECT_EQ(pet.width, 165);
  EXPECT_EQ(pet.min_width, 145);
  EXPECT_TRUE(pet.transparent && pet.always_on_top && pet.skip_taskbar);
  EXPECT_FALSE(pet.visible || pet.decorations || pet.focus || pet.shadow || pet.center);
  EXPECT_FALSE(pet.background);

  EXPECT_EQ(game.url, "index.html#/game");
  EXPECT_EQ(game.title, "来一局游戏");
  EXPECT_EQ(game.width, 960);
  EXPECT_EQ(game.height, 720);
  EXPECT_EQ(game.min_width, 700);
  EXPECT_TRUE(game.decorations && game.center && game.focus);
  EXPECT_FALSE(game.visible || game.transparent);

  for (const auto& w : c.windows) {
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.focusable);
    EXPECT_TRUE(w.drag_drop);
    // Only the main window has page_drops set, while drag_drop is on in all three.
    EXPECT_EQ(w.page_drops, w.label == "main");
    EXPECT_FALSE(w.zoom_hotkeys || w.incognito || w.fullscreen || w.maximized);
  }
  EXPECT_EQ(c.scheme, "quorvel");
  EXPECT_TRUE(c.dev_url.empty());
  EXPECT_EQ(c.icon_size, 32);
  // 32 x 32 pixels at four bytes each, red, green, blue and alpha, make 4096.
  EXPECT_EQ(c.icon_rgba.size(), 4096u);
}

TEST(AppConfig, PermissionListAllowsWindowOpsButNotRetitlingOrUndecorating) {
  auto c = config::build_app_context();
  for (const char* ok : {"window|minimize",
                         "window|maximize",
                         "window|unmaximize",
                         "window|toggle_maximize",
                         "window|close",
                         "window|hide",
                         "window|show",
                         "window|set_focus",
                         "window|set_always_on_top",
                         "window|set_position",
                         "window|set_size",
                         "window|start_dragging",
                         "window|set_fullscreen",
                         "event|emit",
                         "event|emit_to",
                         "event|listen",
                         "shell|open",
                         "dialog|open",
                         "app|version",
                         "path|join",
                         "notification|notify"})
    EXPECT_TRUE(allowed(c, ok)) << ok;
  // Real window setters stand here beside names such as `event|nonsense`: whatever is not listed
  // is refused, known or not.
  for (const char* no :
       {"window|set_title", "window|set_decorations", "window|set_min_size", "window|set_icon",
        "window|set_skip_taskbar", "window|set_resizable", "event|nonsense", "fs|remove"})
    EXPECT_FALSE(allowed(c, no)) << no;
  // The only setters a page gets.
  std::vector<std::string> setters;
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  for (auto& s : c.allowed_builtins)
    if (s.rfind("window|set_", 0) == 0) setters.push_back(s);
  // The comparison covers order as well as content, so a setter added, dropped or moved in the
  // configuration fails here.
  EXPECT_EQ(setters, (std::vector<std::string>{"window|set_always_on_top", "window|set_focus",
                                               "window|set_fullscreen", "window|set_position",
                                               "window|set_size"}));
  // Menus and the tray have no implementation here, so they are not offered at all.
  for (auto& s : c.allowed_builtins) {
    // rfind gives 0 only for a name that begins with the prefix; any other result passes.
    EXPECT_NE(s.rfind("menu|", 0), 0u) << s;
    EXPECT_NE(s.rfind("tray|", 0), 0u) << s;
  }
}

TEST(AppConfig, ShellOpenAcceptsOnlyMailTelephoneAndWebAddresses) {
  std::regex check(config::kShellOpenPattern);
  for (const char* ok :
       {"https://example.org/x", "http://a.b", "mailto:someone@x.org", "tel:12345"})
    EXPECT_TRUE(std::regex_search(ok, check)) << ok;
  for (const char* no : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "https://",
                         "smb://host/share", " https://x.org"})
    EXPECT_FALSE(std::regex_search(no, check)) << no;
}

/*
 * Builds the one value that tells the framework what the program is: its identity, three windows,
 * the handler that answers page requests, the permitted page commands and the icon.
 * build_app_context fills the struct from top to bottom and takes the commands and the icon from
 * the two functions before it. Order matters in two places: a window is copied into the list once
 * its settings are complete, and the origin is put together after the scheme is set. No state is
 * kept between calls.
 */
#include "config/app_config.h"

#include <cmath>

#include "config/assets.h"

namespace velmaro::config {

using framework::Rgba;
using framework::WindowConfig;

std::vector<std::string> allowed_builtins() {
  std::vector<std::string> out;
  // Joins family and command with one bar, so the dialog line yields "dialog|open". The same
  // command name in another family, such as "fs|open" or "shell|open", is a separate entry and has
  // to be listed on its own.
  auto add = [&](const char* family, std::initializer_list<const char*> commands) {
    for (const char* c : commands) out.push_back(std::string(family) + "|" + c);
  };
  add("app", {"name", "identifier", "version", "bundle_type", "framework_version",
              "supports_multiple_windows", "register_listener", "remove_listener"});
  add("dialog", {"message", "open", "save"});
  add("event", {"emit", "emit_to", "listen", "unlisten"});
  // Listed as the page's permissions; the file-system plugin's scope is empty, so every one of
  // them is refused for every path.
  add("fs", {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file",
             "read_text_file_lines", "read_text_file_lines_next", "write", "write_file",
             "allow_app_index", "allow_app_recursive"});
  add("image", {"new", "from_bytes", "from_path", "rgba", "size"});
  add("notification",
      {"notify", "is_permission_granted", "request_permission", "show", "get_pending", "get_active",
       "cancel", "remove_active", "create_channel", "delete_channel", "list_channels",
       "register_action_types", "register_listener", "remove_listener", "permission_state",
       "check_permissions"});
  add("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
               "resolve_directory"});
  add("resources", {"close"});
  add("shell", {"execute", "open", "spawn"});
  add("webview",
      {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  // Window queries, and of the operations only these: a page may not retitle or undecorate a
  // window, change its limits or icon, or take it off the taskbar.
  add("window", {"get_all_windows",
                 "available_monitors",
                 "primary_monitor",
                 "current_monitor",
                 "monitor_from_point",
                 "cursor_position",
                 "inner_position",
                 "outer_position",
                 "inner_size",
                 "outer_size",
                 "scale_factor",
                 "theme",
                 "title",
                 "is_visible",
                 "is_focused",
                 "is_maximized",
                 "is_minimized",
                 "is_fullscreen",
                 "is_always_on_top",
                 "is_decorated",
                 "is_enabled",
                 "is_resizable",
                 "is_maximizable",
                 "is_minimizable",
                 "is_closable",
                 "close",
                 "hide",
                 "show",
                 "maximize",
                 "minimize",
                 "unmaximize",
                 "toggle_maximize",
                 "set_always_on_top",
                 "set_focus",
                 "set_fullscreen",
                 "set_position",
                 "set_size",
                 "start_dragging"});
  return out;
}

std::vector<uint8_t> default_icon_rgba() {
  // The application mark at 32 × 32: an indigo rounded square with a light "V".
  constexpr int n = 32;
  // Zero-filled, so a pixel the loop skips keeps alpha 0 and stays transparent.
  std::vector<uint8_t> px(n * n * 4, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distance of the pixel from the inner square 4..27, which is zero inside it, so only the
      // corners are rounded. Pixel (0,0) gives hypot(4,4) = 5.66 and is skipped; (1,1) gives
      // hypot(3,3) = 4.24 and is painted.
      double cx = std::max({4.0 - x, x - 27.0, 0.0}), cy = std::max({4.0 - y, y - 27.0, 0.0});
      if (std::hypot(cx, cy) > 4.5) continue;
      uint8_t* p = &px[(y * n + x) * 4];
      // Two strokes, each three pixels wide, move inwards by one pixel every two rows. Their
      // centres are at x = 8 and 23 in row 8 and at 16 and 15 in row 24, where they merge into the
      // tip.
      bool mark =
          y >= 8 && y <= 24 &&
          (std::abs(x - (8 + (y - 8) * 8 / 16)) <= 1 || std::abs(x - (23 - (y - 8) * 8 / 16)) <= 1);
      p[0] = mark ? 0xfb : 0x4f;
      p[1] = mark ? 0xfb : 0x46;
      p[2] = mark ? 0xff : 0xe5;
      p[3] = 0xff;
    }
  return px;
}

framework::AppConfig build_app_context() {
  framework::AppConfig c;
  c.info = {"Velmaro", "1.2.1", "com.quorvel.app", "Velmaro Team", "Velmaro Desktop Application",
            "quorvel"};
  // Shared by the main and game windows; the pet window is transparent and sets no background.
  const Rgba page{251, 251, 255, 255};

  WindowConfig main{.label = "main",
                    .url = "index.html",
                    .title = "Velmaro",
                    .width = 1200,
                    .height = 800,
                    .min_width = 800,
                    .min_height = 600};
  main.decorations = false;
  main.center = true;
  main.visible = true;
  main.focus = true;
  // The chat input takes dropped files as attachments; the path event still goes out.
  main.page_drops = true;
  main.background = page;

  // The three windows load the same index.html. The part after "#" tells them apart inside the
  // page; serve_asset cuts it off before looking for a file.
  WindowConfig pet{.label = "pet",
                   .url = "index.html#/pet",
                   .title = "桌宠",
                   .width = 165,
                   .height = 165,
                   .min_width = 145,
                   .min_height = 145};
  pet.decorations = false;
  pet.transparent = true;
  // Starts hidden and without focus, so at start-up the main window is the one that shows.
  pet.visible = false;
  pet.focus = false;
  pet.always_on_top = true;
  pet.skip_taskbar = true;
  pet.shadow = false;
  // The pet switched off gives back its page's memory (its three.js scene and WebGL context
  // with it); switching it on later loads the page as the first time did.
  pet.unload_hidden_after_s = 10;

  WindowConfig game{.label = "game",
                    .url = "index.html#/game",
                    .title = "来一局游戏",
                    .width = 960,
                    .height = 720,
                    .min_width = 700,
                    .min_height = 600};
  game.center = true;
  game.visible = false;
  game.focus = true;
  game.background = page;

  // The list takes copies, so a setting changed on main, pet or game after this line would not
  // reach the configuration.
  c.windows = {main, pet, game};
  c.scheme = "quorvel";
#ifdef VELMARO_DEV_SERVER
  c.dev_url = kDevServerUrl;
#endif
  std::string origin = c.scheme + "://localhost";
  // The origin is captured by value because the handler is called after this function has returned
  // and its locals are gone.
  c.assets = [origin](const framework::SchemeRequest& r) { return asset_response(r, origin); };
  c.shell_open_pattern = kShellOpenPattern;
  c.allowed_builtins = allowed_builtins();
  c.icon_rgba = default_icon_rgba();
  // Must equal the side length used in default_icon_rgba: 32 × 32 pixels of 4 bytes make the 4096
  // bytes stored above.
  c.icon_size = 32;
  return c;
}

}  // namespace velmaro::config

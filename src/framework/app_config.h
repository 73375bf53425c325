// The application's static configuration as the framework consumes it, and the plain records the
// framework hands to the code it calls (custom-scheme requests, command invocations). Backend
// independent: the configuration area builds it without knowing about GTK.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/answer.h"
#include "common/args.h"
#include "framework/app.h"

namespace velmaro::framework {

struct AppInfo {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string authors;
  std::string description;
  std::string code_name;
};

// One request to a custom URI scheme. `path` is the URL's path with its query and fragment
// still attached, exactly as the page asked for it.
struct SchemeRequest {
  std::string uri;
  std::string path;
  std::string method;
  std::string origin;  // the requesting page's origin ("quorvel://localhost"), empty if unknown
  std::string window;  // the label of the window whose web view asked, empty if unknown
};

// A body that may live in static memory (nothing to free) or in a buffer the response owns.
struct SchemeResponse {
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const std::vector<uint8_t>> body;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

// A command call from a page. `respond` settles the page's promise; it may be called from any
// thread, at most once.
struct Invoke {
  std::string name;
  Payload payload;
  std::shared_ptr<Window> window;
  std::function<void(Answer)> respond;
};

// Returns false when no command has the name (the bridge then rejects the call itself). Called on
// the main thread, in the order in which the pages' calls arrived.
using CommandHandler = std::function<bool(AppHandle&, Invoke)>;
using WindowEventHandler = std::function<void(AppHandle&, Window&, WindowEvent&)>;
using SetupHook = std::function<Expected<void>(AppHandle&)>;

enum class Plugin { Shell, Fs, Notification, Dialog };

struct AppConfig {
  AppInfo info;
  std::vector<WindowConfig> windows;  // created in this order at the loop's first turn
  std::string scheme = "quorvel";     // the app origin is <scheme>://localhost
  SchemeHandler assets;               // serves the app origin
  std::string dev_url;                // non-empty: pages load from this server instead
  std::string shell_open_pattern;     // what the shell plugin's `open` accepts (ECMAScript regex)
  std::vector<std::string> allowed_builtins;  // built-in page commands, "family|command"
  std::vector<uint8_t> icon_rgba;             // default window icon, icon_size × icon_size RGBA
  int icon_size = 0;
  // The pages get a peer connection of the program's own where the webview has none (the page
  // bridge tells them so).
  bool native_peer = false;
  // Hidden windows of `windows` load their pages only when first shown: a page costs a web
  // process of its own, and many people never open the pet or a game. With this set they load
  // once the first visible window's page has (or after a deadline), ready before they are shown.
  bool preload_hidden_pages = false;
};

}  // namespace velmaro::framework

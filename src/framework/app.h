// The interfaces shell and subsystem code is written against: the application handle, its
// windows and its event emitter. The WebKitGTK backend implements them for real; the headless
// backend (headless.h) implements them for tests and the command harness.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "common/answer.h"
#include "common/expected.h"

namespace velmaro::framework {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Monitor {
  Rect bounds;     // physical pixels
  Rect work_area;  // physical pixels, without panels and docks
  double scale = 1.0;
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Everything a window is created with; sizes are logical pixels.
struct WindowConfig {
  std::string label;
  std::string url;  // relative to the app origin, e.g. "index.html#/game"
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool visible = true;
  bool always_on_top = false;
  bool center = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool focus = true;
  std::optional<Rgba> background;
  // Added with the desktop backend; defaults are the framework's.
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focusable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool drag_drop = true;  // dropped files reach the page as path events, not browser drops
  // With drag_drop: files dragged over the page also report entering, moving (CSS pixels) and
  // leaving, so the page can tell what lies under the pointer before the drop.
  bool drag_motion = false;
  bool page_drops = false;    // with drag_drop: dropped files also reach the page as browser drops
  bool zoom_hotkeys = false;  // Ctrl with +, - or the wheel zooms the page
  bool incognito = false;     // the page's storage is not kept
  // Non-empty: the page shows local previews in frames of this scheme. Frames may load its
  // addresses, and no navigation or new window of this window ever opens anything outside (a
  // preview could carry its data out through the system browser); the page opens links itself.
  std::string preview_scheme;
  // Non-zero: once the window has stayed hidden this many seconds, its page and the page's web
  // process are dropped; the page loads again, as on a first show, when the window is shown.
  unsigned unload_hidden_after_s = 0;
};

// What happens to a window; reported on the main thread to the application's window-event
// handler and to the window's own listeners.
// PageLoaded: the window shows a new document (a load, a reload or a navigation committed), or
// none (its page was dropped while hidden); what belonged to the page before it is gone.
enum class WindowEventKind {
  CloseRequested,
  Resized,
  Moved,
  Focused,
  Destroyed,
  DragDrop,
  PageLoaded
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Resized;
  Rect rect;                       // Resized: inner size; Moved: outer position (physical)
  bool focused = false;            // Focused: gained (true) or lost (false)
  std::vector<std::string> paths;  // DragDrop: the dropped files
  bool prevent_close = false;      // CloseRequested: set by a handler to keep the window
};

using WindowListener = std::function<void(const WindowEvent&)>;

// Who holds the keyboard focus on the desktop, seen from one of our windows.
enum class Foreground { Unknown, None, This, OurProcess, OtherProcess };

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;

  virtual Expected<void> show() = 0;
  virtual Expected<void> hide() = 0;
  virtual Expected<void> set_focus() = 0;
  virtual Expected<void> unminimize() = 0;
  virtual Expected<void> close() = 0;    // a close request: window-event handlers may prevent it
  virtual Expected<void> destroy() = 0;  // no close request
  virtual Expected<void> set_title(const std::string& title) = 0;
  virtual Expected<void> set_decorations(bool on) = 0;
  virtual Expected<void> eval(const std::string& script) = 0;
  virtual Expected<void> set_outer_rect(const Rect& physical) = 0;

  virtual Expected<bool> is_visible() const = 0;
  virtual Expected<bool> is_minimized() const = 0;
  virtual Expected<bool> is_decorated() const = 0;
  virtual Expected<Rect> outer_rect() const = 0;  // physical pixels
  virtual Expected<double> scale_factor() const = 0;
  virtual Expected<std::optional<Monitor>> current_monitor() const = 0;
  virtual Expected<bool> is_dark_theme() const = 0;
  virtual Foreground foreground() const = 0;

  // Added with the desktop backend; backends without the operation answer a failure.
  virtual Expected<void> listen(WindowListener) {
    return failure("window events are not supported");
  }
  virtual Expected<void> minimize() { return failure("minimize is not supported"); }
  virtual Expected<bool> is_focused() const { return failure("is_focused is not supported"); }
  // A hidden window whose page waits for its first show loads `url` (relative to the app
  // origin, as WindowConfig::url) then instead; false when the page is already there.
  virtual Expected<bool> replace_held_page(const std::string&) { return false; }
};

class Emitter {
 public:
  virtual ~Emitter() = default;
  // To every window; from any thread.
  virtual Expected<void> emit(std::string_view event, const Json& payload) = 0;
  // To the window with this label only.
  virtual Expected<void> emit_to(std::string_view label, std::string_view event,
                                 const Json& payload) = 0;
};

class AppLink;

class AppHandle : public Emitter {
 public:
  AppHandle();
  // A link to this application for threads that may outlive it (see AppLink).
  std::shared_ptr<AppLink> link() const { return link_; }

  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  // Creates a window; callable from any thread (the work happens on the main thread).
  virtual Expected<std::shared_ptr<Window>> create_window(const WindowConfig& config) = 0;
  virtual Expected<std::optional<Monitor>> primary_monitor() = 0;
  virtual void run_on_main(std::function<void()> task) = 0;
  virtual void exit(int code) = 0;
  // Like `emit`; `delivered` then runs on the main thread once every page has run the event (or
  // can no longer run it). A producer that must not outrun the pages paces itself by it: an
  // event handed to the webview is not yet an event the page has seen. Backends without pages
  // call it once the event has left.
  virtual Expected<void> emit_paced(std::string_view event, const Json& payload,
                                    std::function<void()> delivered);

  // Managed state: one object per type, put in once at start-up. A command that keeps using
  // the object while it waits holds on to it: the application may go meanwhile (the program
  // does not stop such commands when it exits), and the object then goes with the last holder.
  template <class T>
  void manage(std::shared_ptr<T> object) {
    std::lock_guard lock(state_mu_);
    state_.emplace(std::type_index(typeid(T)), std::move(object));
  }
  template <class T>
  std::shared_ptr<T> state() {
    std::lock_guard lock(state_mu_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 protected:
  // Every backend calls this first when it is destroyed, before anything its operations use
  // goes: the link then lets no call through any more.
  void cut_link();

 private:
  std::mutex state_mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  std::shared_ptr<AppLink> link_;
};

// What threads that run on their own (terminal readers and their pump, engine downloads) hold
// instead of the application: events and main-thread work reach the application while it lives,
// and are dropped once it has gone. The program does not stop such threads when it exits, so
// without the link they would call into a destroyed application.
class AppLink final : public Emitter {
 public:
  explicit AppLink(AppHandle* app) : app_(app) {}

  // After the application has gone: "the application has ended".
  Expected<void> emit(std::string_view event, const Json& payload) override;
  Expected<void> emit_to(std::string_view label, std::string_view event,
                         const Json& payload) override;
  // False, with the task dropped, after the application has gone.
  bool run_on_main(std::function<void()> task);
  // After the application has gone: "the application has ended", and `delivered` never runs.
  Expected<void> emit_paced(std::string_view event, const Json& payload,
                            std::function<void()> delivered);
  // Whether the application has gone (or is going): work that would need it is not started.
  bool ended() const { return cut_.load(); }

 private:
  friend class AppHandle;
  // Lets no new call through, then waits for the calls in progress. No lock: a thread that
  // emits without pause must not keep the application from ending.
  void cut();
  // The application while it may be called, then counted as in use; null after the cut.
  AppHandle* acquire();

  AppHandle* const app_;
  std::atomic<bool> cut_{false};
  std::atomic<int> in_use_{0};
};

}  // namespace velmaro::framework

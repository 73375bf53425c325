// An application handle without a display: windows are plain records, events go to a sink, and
// work for the main thread waits in a queue that the owner pumps. Used by the command harness and
// the tests of every area.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>

#include "framework/app.h"

namespace velmaro::framework {

class HeadlessWindow : public Window {
 public:
  explicit HeadlessWindow(WindowConfig config) : config(std::move(config)) {
    visible = this->config.visible;
    decorated = this->config.decorations;
    title = this->config.title;
    rect = {0, 0, static_cast<int>(this->config.width), static_cast<int>(this->config.height)};
  }

  std::string label() const override { return config.label; }
  Expected<void> show() override { return set(visible, true, "show"); }
  Expected<void> hide() override { return set(visible, false, "hide"); }
  Expected<void> set_focus() override { return set(focused, true, "set_focus"); }
  Expected<void> unminimize() override { return set(minimized, false, "unminimize"); }
  Expected<void> close() override;
  Expected<void> destroy() override;
  Expected<void> set_title(const std::string& t) override;
  Expected<void> set_decorations(bool on) override { return set(decorated, on, "set_decorations"); }
  Expected<void> eval(const std::string& script) override;
  Expected<void> set_outer_rect(const Rect& r) override;

  Expected<bool> is_visible() const override { return get(visible); }
  Expected<bool> is_minimized() const override { return get(minimized); }
  Expected<bool> is_decorated() const override { return get(decorated); }
  Expected<Rect> outer_rect() const override;
  Expected<double> scale_factor() const override;
  Expected<std::optional<Monitor>> current_monitor() const override;
  Expected<bool> is_dark_theme() const override { return get(dark); }
  Foreground foreground() const override;
  Expected<void> listen(WindowListener listener) override;
  Expected<void> minimize() override { return set(minimized, true, "minimize"); }
  Expected<bool> is_focused() const override { return get(focused); }

  // Delivers an event to the window's listeners, as the desktop backend does on its main thread.
  void fire(const WindowEvent& event);

  // Plain state, readable and settable by tests (guarded by `mu`).
  mutable std::mutex mu;
  WindowConfig config;
  bool visible = true, minimized = false, focused = false, decorated = true, dark = false;
  bool destroyed = false;
  std::string title;
  Rect rect;
  std::optional<Monitor> monitor;
  Foreground fg = Foreground::This;
  std::vector<std::string> scripts;          // every eval'd script, in order
  std::string fail_op;                       // an operation name that fails, for error paths
  std::function<bool()> on_close_requested;  // returns true to prevent the close
  std::vector<WindowListener> listeners;

 private:
  Expected<void> set(bool& field, bool value, const char* op);
  template <class T>
  Expected<T> get(const T& field) const {
    std::lock_guard lock(mu);
    return field;
  }
};

class HeadlessApp : public AppHandle {
 public:
  using EventSink =
      std::function<void(std::string_view target, std::string_view event, const Json& payload)>;

  // Creates the configured windows `main`, `pet` and `game` (the last two hidden) unless
  // `with_default_windows` is false.
  explicit HeadlessApp(bool with_default_windows = true);
  ~HeadlessApp() override { cut_link(); }

  void set_event_sink(EventSink sink);
  std::shared_ptr<HeadlessWindow> headless_window(std::string_view label);
  std::shared_ptr<HeadlessWindow> add_window(WindowConfig config);
  void remove_window(std::string_view label);
  std::optional<Monitor> primary = Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};

  // Runs queued main-thread work; waits up to `timeout_ms` for some when the queue is empty.
  void pump(int timeout_ms);
  std::optional<int> exit_code() const;

  Expected<void> emit(std::string_view event, const Json& payload) override;
  Expected<void> emit_to(std::string_view label, std::string_view event,
                         const Json& payload) override;
  std::shared_ptr<Window> get_window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Expected<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
  Expected<std::optional<Monitor>> primary_monitor() override { return primary; }
  void run_on_main(std::function<void()> task) override;
  void exit(int code) override;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> main_queue_;
  std::vector<std::shared_ptr<HeadlessWindow>> windows_;
  EventSink sink_;
  std::optional<int> exit_code_;
};

}  // namespace velmaro::framework

/*
 * Window operations here are locked reads and writes of plain fields, and app operations work on a
 * window list, an event sink and a task queue. Each window locks its own `mu`, while the app's
 * `mu_` covers the list, sink, queue and exit code. Supplied callables are copied or moved out
 * under the lock and called after it is released, so they can call back into the same object
 * without deadlock. Tasks handed to `run_on_main` run on whichever thread calls `pump`.
 */
#include "framework/headless.h"

#include <algorithm>
#include <chrono>

namespace velmaro::framework {

// A destroyed window is reported before `fail_op` is looked at. With `fail_op` set to "hide",
// `hide()` returns "hide failed" and leaves `visible` as it was, while `show()` still works.
Expected<void> HeadlessWindow::set(bool& field, bool value, const char* op) {
  std::lock_guard lock(mu);
  if (destroyed) return failure("window is destroyed");
  if (fail_op == op) return failure(std::string(op) + " failed");
  field = value;
  return {};
}

Expected<void> HeadlessWindow::close() {
  std::function<bool()> handler;
  {
    std::lock_guard lock(mu);
    if (destroyed) return failure("window is destroyed");
    if (fail_op == "close") return failure("close failed");
    handler = on_close_requested;
  }
  // A handler that returns true keeps the window, yet the result is still success, so callers must
  // check the window to learn whether it closed.
  if (handler && handler()) return {};
  return destroy();
}

// Skips `on_close_requested` and only marks the record, which stays in the app's list but is
// passed over by lookups. Repeating the call succeeds.
Expected<void> HeadlessWindow::destroy() {
  std::lock_guard lock(mu);
  destroyed = true;
  visible = false;
  return {};
}

Expected<void> HeadlessWindow::set_title(const std::string& t) {
  std::lock_guard lock(mu);
  if (fail_op == "set_title") return failure("set_title failed");
  title = t;
  return {};
}

Expected<void> HeadlessWindow::eval(const std::string& script) {
  std::lock_guard lock(mu);
  if (fail_op == "eval") return failure("eval failed");
  scripts.push_back(script);
  return {};
}

Expected<void> HeadlessWindow::set_outer_rect(const Rect& r) {
  std::lock_guard lock(mu);
  if (fail_op == "set_outer_rect") return failure("set_outer_rect failed");
  rect = r;
  return {};
}

Expected<Rect> HeadlessWindow::outer_rect() const {
  std::lock_guard lock(mu);
  if (fail_op == "outer_rect") return failure("outer_rect failed");
  return rect;
}

Expected<double> HeadlessWindow::scale_factor() const {
  std::lock_guard lock(mu);
  return monitor ? monitor->scale : 1.0;
}

// An error means the query failed; success with an empty optional means there is no monitor.
Expected<std::optional<Monitor>> HeadlessWindow::current_monitor() const {
  std::lock_guard lock(mu);
  if (fail_op == "current_monitor") return failure("current_monitor failed");
  return monitor;
}

Foreground HeadlessWindow::foreground() const {
  std::lock_guard lock(mu);
  return fg;
}

Expected<void> HeadlessWindow::listen(WindowListener listener) {
  std::lock_guard lock(mu);
  listeners.push_back(std::move(listener));
  return {};
}

void HeadlessWindow::fire(const WindowEvent& event) {
  std::vector<WindowListener> copy;
  {
    std::lock_guard lock(mu);
    // A listener added during delivery is not in this copy and first hears the next event.
    copy = listeners;
  }
  for (auto& l : copy) l(event);
}

HeadlessApp::HeadlessApp(bool with_default_windows) {
  if (!with_default_windows) return;
  add_window(
      {.label = "main", .url = "index.html", .title = "Velmaro", .width = 1200, .height = 800});
  add_window({.label = "pet",
              .url = "index.html#/pet",
              .title = "Pet",
              .width = 300,
              .height = 360,
              .decorations = false,
              .transparent = true,
              .visible = false});
  add_window({.label = "game",
              .url = "index.html#/game",
              .title = "游戏",
              .width = 960,
              .height = 720,
              .visible = false});
}

void HeadlessApp::set_event_sink(EventSink sink) {
  std::lock_guard lock(mu_);
  sink_ = std::move(sink);
}

std::shared_ptr<HeadlessWindow> HeadlessApp::headless_window(std::string_view label) {
  std::lock_guard lock(mu_);
  for (auto& w : windows_)
    if (w->config.label == label && !w->destroyed) return w;
  return nullptr;
}

// Does not check for a label already in use, unlike `create_window`. The monitor is copied, so
// later changes to `primary` do not reach this window.
std::shared_ptr<HeadlessWindow> HeadlessApp::add_window(WindowConfig config) {
  auto w = std::make_shared<HeadlessWindow>(std::move(config));
  w->monitor = primary;
  std::lock_guard lock(mu_);
  windows_.push_back(w);
  return w;
}

void HeadlessApp::remove_window(std::string_view label) {
  std::lock_guard lock(mu_);
  std::erase_if(windows_, [&](auto& w) { return w->config.label == label; });
}

// The timeout bounds only the wait for a first task. The loop then runs until the queue is empty,
// including tasks queued by running tasks, so one that always requeues itself keeps this from
// returning.
void HeadlessApp::pump(int timeout_ms) {
  std::unique_lock lock(mu_);
  if (main_queue_.empty())
    cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !main_queue_.empty(); });
  while (!main_queue_.empty()) {
    auto task = std::move(main_queue_.front());
    main_queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

std::optional<int> HeadlessApp::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}

Expected<void> HeadlessApp::emit(std::string_view event, const Json& payload) {
  EventSink sink;
  {
    std::lock_guard lock(mu_);
    sink = sink_;
  }
  // An empty target marks an event for no particular window; without a sink the event is dropped
  // and the call still succeeds.
  if (sink) sink("", event, payload);
  return {};
}

Expected<void> HeadlessApp::emit_to(std::string_view label, std::string_view event,
                                    const Json& payload) {
  if (!headless_window(label)) return failure("window not found");
  EventSink sink;
  {
    std::lock_guard lock(mu_);
    sink = sink_;
  }
  if (sink) sink(label, event, payload);
  return {};
}

std::shared_ptr<Window> HeadlessApp::get_window(std::string_view label) {
  return headless_window(label);
}

std::vector<std::shared_ptr<Window>> HeadlessApp::windows() {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<Window>> out;
  for (auto& w : windows_)
    if (!w->destroyed) out.push_back(w);
  return out;
}

Expected<std::shared_ptr<Window>> HeadlessApp::create_window(const WindowConfig& config) {
  // Destroyed windows are not found here, so their labels can be reused.
  if (headless_window(config.label))
    return failure("a webview with label `" + config.label + "` already exists");
  std::shared_ptr<Window> w = add_window(config);
  return w;
}

void HeadlessApp::run_on_main(std::function<void()> task) {
  // Notified under the lock: the main thread can run the task and destroy the app as soon as it
  // sees the task, which must not happen while this thread is still inside the notify.
  std::lock_guard lock(mu_);
  main_queue_.push_back(std::move(task));
  cv_.notify_all();
}

// Only records the code, the last call winning; `pump` does not look at it and queued tasks still
// run.
void HeadlessApp::exit(int code) {
  std::lock_guard lock(mu_);
  exit_code_ = code;
}

}  // namespace velmaro::framework

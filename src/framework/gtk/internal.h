// Inside the desktop backend: the application and window objects shared by its source files.
// Every GTK and WebKit call happens on the main thread; the public operations marshal there.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/gtk/gtk_app.h"
#include "framework/gtk/page_watch.h"

namespace velmaro::framework::gtk {

class GtkApp;

// Runs its task once the last page holding it has run the event it came with.
struct PacedDelivery {
  explicit PacedDelivery(std::function<void()> t) : task(std::move(t)) {}
  PacedDelivery(const PacedDelivery&) = delete;
  PacedDelivery& operator=(const PacedDelivery&) = delete;
  ~PacedDelivery() {
    if (task) task();
  }
  std::function<void()> task;
};

bool on_main_thread();
// Queues work for the main loop; safe from any thread.
void post_to_main(std::function<void()> task);

// Runs `fn` on the main thread and waits for its result; runs it directly when already there.
// Answers `fallback` when the loop is gone and nothing would ever run it.
template <class T>
T call_on_main(std::function<T()> fn, T fallback);

std::string bridge_script(const std::string& secret, const std::string& label,
                          const std::string& origin, const std::string& bytes_url,
                          bool native_peer);

class GtkWin : public Window, public std::enable_shared_from_this<GtkWin> {
 public:
  GtkWin(GtkApp* app, WindowConfig config) : app_(app), config_(std::move(config)) {}

  std::string label() const override { return config_.label; }
  Expected<void> show() override;
  Expected<void> hide() override;
  Expected<void> set_focus() override;
  Expected<void> unminimize() override;
  Expected<void> close() override;
  Expected<void> destroy() override;
  Expected<void> set_title(const std::string& title) override;
  Expected<void> set_decorations(bool on) override;
  Expected<void> eval(const std::string& script) override;
  Expected<void> set_outer_rect(const Rect& physical) override;
  Expected<bool> is_visible() const override;
  Expected<bool> is_minimized() const override;
  Expected<bool> is_decorated() const override;
  Expected<Rect> outer_rect() const override;
  Expected<double> scale_factor() const override;
  Expected<std::optional<Monitor>> current_monitor() const override;
  Expected<bool> is_dark_theme() const override;
  Foreground foreground() const override;
  Expected<void> listen(WindowListener listener) override;
  Expected<void> minimize() override;
  Expected<bool> is_focused() const override;
  Expected<bool> replace_held_page(const std::string& url) override;

  // Main thread only, below.
  // With `hold_load` the page is not loaded until load_held_page() (or the window is mapped).
  void create_widgets(WebKitWebContext* context, const std::string& url, bool automation,
                      bool hold_load = false);
  void load_held_page();  // makes the view anew when an unload dropped it
  void request_close();   // a close request, as from the title bar
  void fire(WindowEvent& event);
  GtkWidget* widget() const { return win_; }
  WebKitWebView* view() const { return view_; }
  const WindowConfig& config() const { return config_; }
  // True while the document the view shows (its last committed load) is of the app origin.
  bool page_is_app_origin() const;
  unsigned long xid() const;
  Rect inner_rect_physical() const;
  // The rect last asked for while the window manager has not yet confirmed it, else the
  // server's: two moves in a row must build on each other, as they would on a synchronous
  // windowing system.
  Rect outer_rect_physical() const;

  // Set by window operations; read by the built-in commands.
  bool always_on_top = false;
  bool fullscreen = false;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_map(GtkWidget*, gpointer self);
  static gboolean on_key(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                           gpointer self);
  static void on_page_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint,
                                guint, gpointer self);
  static gboolean on_page_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  void report_drop(std::vector<std::string> paths);

  Expected<void> op(std::function<Expected<void>()> fn);
  template <class T>
  Expected<T> query(std::function<Expected<T>()> fn) const;

  GtkApp* app_;
  WindowConfig config_;
  GtkWidget* win_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<WindowListener> listeners_;
  Rect last_rect_{-1, -1, -1, -1};
  Rect server_outer_rect() const;
  // A set_outer_rect the window manager has not confirmed yet: the rect asked for, the frame it
  // assumed, and when to stop waiting for it (a manager may adjust or refuse the request).
  struct PendingRect {
    Rect outer;
    int border_width, border_height;
    gint64 until_us;
  };
  mutable std::optional<PendingRect> pending_rect_;
  const PendingRect* pending() const;
  void create_view();  // the page's view, in the window
  WebKitWebContext* context_ = nullptr;
  bool automation_ = false;
  std::string held_url_;
  // Counts hides and shows: an unload due after a hide checks that nothing came between.
  unsigned hide_serial_ = 0;
  void unload_if_still_hidden(unsigned serial);
  bool committed_app_origin_ = false;
  // A window of previews: the watch that keeps its page usable whatever a preview does.
  std::unique_ptr<PageWatch> watch_;
  bool drag_inside_ = false;  // files are being dragged over the page (drag_motion)
  // Page drops: the files WebKit fetched for the drag under way, and whether it was dropped
  // before they arrived.
  GdkDragContext* drag_context_ = nullptr;
  std::vector<std::string> drag_paths_;
  bool drop_waiting_ = false;
};

class GtkApp : public AppHandle, public Application {
 public:
  ~GtkApp() override { cut_link(); }

  // AppHandle
  Expected<void> emit(std::string_view event, const Json& payload) override;
  Expected<void> emit_paced(std::string_view event, const Json& payload,
                            std::function<void()> delivered) override;
  Expected<void> emit_to(std::string_view label, std::string_view event,
                         const Json& payload) override;
  std::shared_ptr<Window> get_window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Expected<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
  Expected<std::optional<Monitor>> primary_monitor() override;
  void run_on_main(std::function<void()> task) override { post_to_main(std::move(task)); }
  void exit(int code) override;

  // Application
  AppHandle& handle() override { return *this; }
  int run() override;

  // Inside the backend (main thread).
  std::shared_ptr<GtkWin> find(std::string_view label);
  std::string label_of(WebKitWebView* view);  // empty for a view of no window
  void forget(GtkWin* w);                     // the window is destroyed
  void window_event(GtkWin& w, WindowEvent& e);
  void handle_message(GtkWin& w, JSCValue* value, WebKitScriptMessageReply* reply);
  // Dispatches the calls at the front of `calls_in_order_` that are ready.
  void dispatch_ready_calls();
  std::string origin() const;
  std::string page_url(const std::string& relative) const;
  bool is_app_origin(const char* uri) const;
  bool allows(const std::string& builtin) const;
  // `paced`, when given, is held until the page has run the script.
  void deliver(GtkWin& w, const std::string& script,
               const std::shared_ptr<PacedDelivery>& paced = nullptr);
  std::vector<unsigned long> xids() const;
  bool exiting() const { return exiting_; }
  const AppConfig& config() const { return config_; }
  const std::vector<Plugin>& plugins() const { return plugins_; }
  Expected<std::shared_ptr<GtkWin>> create_on_main(const WindowConfig& config,
                                                   bool hold_load = false);
  void create_startup_windows();
  void load_held_pages();
  void watch_page_messages(WebKitWebView* view);
  // Raw-bytes answers wait here under a random one-time name until the page fetches them.
  std::string stash_bytes(std::shared_ptr<const std::vector<uint8_t>> bytes);
  void drop_bytes(const std::string& name);
  SchemeResponse take_bytes(const std::string& name, const std::string& requester);

  AppConfig config_;
  std::vector<Plugin> plugins_;
  std::map<std::string, SchemeHandler> schemes_;
  WindowEventHandler window_event_;
  CommandHandler command_;
  SetupHook setup_;
  std::string secret_;
  bool automation_ = false;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::shared_ptr<GtkWin>> windows_;
  mutable std::mutex windows_mu_;  // guards windows_ for lookups from other threads
  std::atomic<bool> exiting_{false};
  std::mutex bytes_mu_;
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> bytes_;
  int exit_code_ = 0;
  // Page calls behind one whose arguments are still being parsed off the main thread, in arrival
  // order; an empty function is a call not ready yet (main thread only).
  std::deque<std::shared_ptr<std::function<void()>>> calls_in_order_;
};

// Built-in page commands ("plugin:<family>|<command>"); answers through `respond`.
void run_builtin(GtkApp& app, GtkWin& caller, const std::string& name, const Payload& payload,
                 std::function<void(Answer)> respond);

// _NET_ACTIVE_WINDOW compared with our windows; see Window::foreground.
Foreground x11_foreground(GtkWidget* window, const std::vector<unsigned long>& ours);

extern std::atomic<bool> g_loop_running;

template <class T>
T call_on_main(std::function<T()> fn, T fallback) {
  if (on_main_thread()) return fn();
  if (!g_loop_running.load()) return fallback;
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_to_main([promise, fn = std::move(fn)]() { promise->set_value(fn()); });
  return future.get();
}

}  // namespace velmaro::framework::gtk

// The watch over the page of a window that shows other people's pages live in its frames (a
// window of previews). Such a frame runs on the page's own thread, so a script that never
// returns, or that asks alert() in a loop, takes the whole window with it. The watch keeps the
// window usable:
// - a script dialog that comes back at once, again and again, is answered without being shown
//   (alert closes, confirm is refused, prompt is cancelled) until the page pauses between them;
// - a page that leaves the user's input unanswered has its web process ended once WebKit has
//   called it unresponsive for a while, unless a script dialog of the page is on screen;
// - a page whose web process ended (so ended, crashed, or out of memory) is loaded again, a few
//   times a minute at most. The page keeps what the user typed in its storage and takes it back.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace velmaro::framework::gtk {

class PageWatch {
 public:
  // Watches `view` (a window's own view, `label` naming the window in the log) until destroyed.
  PageWatch(WebKitWebView* view, std::string label);
  ~PageWatch();
  PageWatch(const PageWatch&) = delete;
  PageWatch& operator=(const PageWatch&) = delete;

 private:
  static void on_responsive(GObject*, GParamSpec*, gpointer self);
  static gboolean on_hang(gpointer self);
  static gboolean on_end_web_process(gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  static gboolean on_dialog_shown(gpointer self);
  static void on_dialog_gone(GtkWidget*, gpointer self);
  void start_hang_timer();
  void stop_timer(guint& source);
  void dialog_ended();
  void forget_dialog();

  WebKitWebView* view_;
  std::string label_;
  guint hang_timer_ = 0;
  guint dialog_idle_ = 0;
  guint end_idle_ = 0;
  // The dialog on screen: the widget the view added for it, while it lives. Between the signal
  // and the idle that finds the widget, `dialog_pending_`.
  GtkWidget* dialog_ = nullptr;
  bool dialog_pending_ = false;
  // The loop of dialogs under way: how many came each within kDialogLoopGapUs of the last one's
  // end, and when the last one ended (0: never).
  int dialogs_in_a_row_ = 0;
  gint64 last_dialog_end_us_ = 0;
  // When the dialogs of the loop under way stopped being shown.
  gint64 loop_start_us_ = 0;
  // The minute the page's reloads are counted in, and how many it has had.
  gint64 reload_window_start_us_ = 0;
  int reloads_in_window_ = 0;
};

}  // namespace velmaro::framework::gtk

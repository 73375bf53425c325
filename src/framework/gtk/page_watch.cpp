#include "framework/gtk/page_watch.h"

#include "common/log.h"

namespace velmaro::framework::gtk {
namespace {

constexpr const char* kTarget = "quorvel_lib::framework";

// WebKit calls a web process unresponsive once it has left an input event unanswered for 3 s;
// a page that stays so this much longer hangs for good. Ten seconds in all: a busy but working
// page (a large file opened on a loaded machine) gets them, and a user of a hung window waits no
// longer than that. A loop of dialogs no longer shown that goes on this long hangs as well.
constexpr guint kHangMs = 7000;
// A dialog asked for within this time after the last one was answered continues a loop.
constexpr gint64 kDialogLoopGapUs = G_USEC_PER_SEC;
// How many dialogs of a loop the user sees; the later ones are answered unseen.
constexpr int kDialogsShownInALoop = 3;
// A page whose web process ended is loaded again at most this often a minute: one that cannot
// stay up is left blank rather than loaded for ever.
constexpr int kReloadsPerMinute = 3;
constexpr gint64 kMinuteUs = 60 * G_USEC_PER_SEC;

// The widget WebKit shows a script dialog in, over the page: a child of the view of its own
// (internal) dialog type. None when that type is unknown to this WebKit, or not registered yet
// (it is on the first dialog WebKit shows): looked up again until it is.
GtkWidget* dialog_widget(WebKitWebView* view) {
  static GType type = 0;
  if (!type) type = g_type_from_name("WebKitWebViewDialog");
  if (!type) return nullptr;
  struct Search {
    GType type;
    GtkWidget* found;
  } search{type, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(view),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found && G_TYPE_CHECK_INSTANCE_TYPE(child, s->type)) s->found = child;
      },
      &search);
  return search.found;
}

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was ended";
  }
  return "unknown reason";
}

}  // namespace

PageWatch::PageWatch(WebKitWebView* view, std::string label)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))), label_(std::move(label)) {
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  // Before WebKit's own handler, which shows the dialog.
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

PageWatch::~PageWatch() {
  stop_timer(hang_timer_);
  stop_timer(dialog_idle_);
  stop_timer(end_idle_);
  forget_dialog();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

void PageWatch::stop_timer(guint& source) {
  if (source) g_source_remove(source);
  source = 0;
}

void PageWatch::forget_dialog() {
  if (dialog_) g_signal_handlers_disconnect_by_data(dialog_, this);
  dialog_ = nullptr;
  dialog_pending_ = false;
}

void PageWatch::on_responsive(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<PageWatch*>(data);
  if (webkit_web_view_get_is_web_process_responsive(self->view_))
    self->stop_timer(self->hang_timer_);
  else
    self->start_hang_timer();
}

void PageWatch::start_hang_timer() {
  if (!hang_timer_) hang_timer_ = g_timeout_add(kHangMs, on_hang, this);
}

gboolean PageWatch::on_hang(gpointer data) {
  auto* self = static_cast<PageWatch*>(data);
  self->hang_timer_ = 0;
  // A dialog on screen holds the page until the user answers it, and keys typed meanwhile
  // wait: the watch starts again once it is answered.
  if (webkit_web_view_get_is_web_process_responsive(self->view_) || self->dialog_ ||
      self->dialog_pending_)
    return G_SOURCE_REMOVE;
  VLOG_WARN(kTarget, "the page of window {} does not answer; ending its web process", self->label_);
  webkit_web_view_terminate_web_process(self->view_);
  return G_SOURCE_REMOVE;
}

gboolean PageWatch::on_end_web_process(gpointer data) {
  auto* self = static_cast<PageWatch*>(data);
  self->end_idle_ = 0;
  webkit_web_view_terminate_web_process(self->view_);
  return G_SOURCE_REMOVE;
}

void PageWatch::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              gpointer data) {
  auto* self = static_cast<PageWatch*>(data);
  self->stop_timer(self->hang_timer_);
  self->stop_timer(self->dialog_idle_);
  self->stop_timer(self->end_idle_);
  self->forget_dialog();
  self->dialogs_in_a_row_ = 0;
  self->last_dialog_end_us_ = 0;
  gint64 now = g_get_monotonic_time();
  if (now - self->reload_window_start_us_ > kMinuteUs) {
    self->reload_window_start_us_ = now;
    self->reloads_in_window_ = 0;
  }
  if (++self->reloads_in_window_ > kReloadsPerMinute) {
    VLOG_ERROR(kTarget, "the web process of window {} ended ({}) again; the page stays closed",
               self->label_, reason_text(reason));
    return;
  }
  VLOG_WARN(kTarget, "the web process of window {} ended ({}); loading its page again",
            self->label_, reason_text(reason));
  webkit_web_view_reload(view);
}

gboolean PageWatch::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<PageWatch*>(data);
  gint64 now = g_get_monotonic_time();
  // The page asks again only once the last dialog was answered, which can be before the watch
  // saw it go (or saw it at all).
  if (self->dialog_ || self->dialog_pending_) {
    self->forget_dialog();
    self->last_dialog_end_us_ = now;
  }
  bool follows = self->last_dialog_end_us_ && now - self->last_dialog_end_us_ < kDialogLoopGapUs;
  self->dialogs_in_a_row_ = follows ? self->dialogs_in_a_row_ + 1 : 1;
  if (self->dialogs_in_a_row_ > kDialogsShownInALoop) {
    // Answered as if dismissed: a confirm is refused; a prompt left without text is cancelled.
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    if (self->dialogs_in_a_row_ == kDialogsShownInALoop + 1) {
      VLOG_WARN(kTarget, "the page of window {} asks for dialogs in a loop; no longer shown",
                self->label_);
      self->loop_start_us_ = now;
    } else if (now - self->loop_start_us_ > gint64{kHangMs} * 1000 && !self->end_idle_) {
      // Still asking: the page's thread goes round this loop and nothing else, and input may
      // well be answered in between (WebKit serves it while the page waits for an answer).
      VLOG_WARN(kTarget,
                "the page of window {} does nothing but ask for dialogs; ending its "
                "web process",
                self->label_);
      self->end_idle_ = g_idle_add(on_end_web_process, self);
    }
    self->last_dialog_end_us_ = now;
    return TRUE;
  }
  // WebKit shows it in a widget of the view, which tells when it is answered: found once added.
  self->dialog_pending_ = true;
  if (!self->dialog_idle_) self->dialog_idle_ = g_idle_add(on_dialog_shown, self);
  return FALSE;
}

gboolean PageWatch::on_dialog_shown(gpointer data) {
  auto* self = static_cast<PageWatch*>(data);
  self->dialog_idle_ = 0;
  if (!self->dialog_pending_) return G_SOURCE_REMOVE;
  self->dialog_pending_ = false;
  self->dialog_ = dialog_widget(self->view_);
  if (self->dialog_) g_signal_connect(self->dialog_, "destroy", G_CALLBACK(on_dialog_gone), self);
  // No widget: the dialog was answered already.
  if (!self->dialog_) self->dialog_ended();
  return G_SOURCE_REMOVE;
}

void PageWatch::on_dialog_gone(GtkWidget*, gpointer data) {
  auto* self = static_cast<PageWatch*>(data);
  self->forget_dialog();
  self->dialog_ended();
}

void PageWatch::dialog_ended() {
  last_dialog_end_us_ = g_get_monotonic_time();
  // Input left waiting behind the dialog that the page still does not answer.
  if (!webkit_web_view_get_is_web_process_responsive(view_)) start_hang_timer();
}

}  // namespace velmaro::framework::gtk

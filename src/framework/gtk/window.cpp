
#include <cmath>

#include "common/log.h"
#include "common/pool.h"
#include "framework/gtk/downloads.h"
#include "framework/gtk/internal.h"
// After our headers: Xlib defines macros (None, Success) that clash with our names.
#include <gdk/gdkx.h>
#include "platform/opener.h"

namespace velmaro::framework::gtk {
namespace {

constexpr const char* kTarget = "quorvel_lib::framework";
constexpr guint kFocusSettleMs = 20;
constexpr guint kFocusSettleTries = 50;

Failure gone() {
  return failure("window is destroyed");
}

// Signal data: a weak handle, so a signal arriving while the window is torn down finds nothing.
using Weak = std::weak_ptr<GtkWin>;
std::shared_ptr<GtkWin> lock(gpointer data) {
  return static_cast<Weak*>(data)->lock();
}
void free_weak(gpointer data, GClosure*) {
  delete static_cast<Weak*>(data);
}

template <class F>
void connect(gpointer instance, const char* signal, F callback, const std::shared_ptr<GtkWin>& w) {
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new Weak(w), free_weak,
                        GConnectFlags(0));
}

GdkPixbuf* icon_pixbuf(const AppConfig& c) {
  if (c.icon_size <= 0 || c.icon_rgba.size() != size_t(c.icon_size) * c.icon_size * 4)
    return nullptr;
  GBytes* bytes = g_bytes_new(c.icon_rgba.data(), c.icon_rgba.size());
  GdkPixbuf* p = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, c.icon_size,
                                           c.icon_size, c.icon_size * 4);
  g_bytes_unref(bytes);
  return p;
}

// Opening an outside address takes a child process; never on the main thread.
void open_outside(const std::string& uri) {
  blocking_pool().post([uri] {
    auto r = platform::open_with_default_app(uri);
    if (!r) VLOG_WARN(kTarget, "opening {} failed: {}", uri, r.error());
  });
}

bool is_web_address(std::string_view uri) {
  return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0;
}

}  // namespace

Expected<void> GtkWin::op(std::function<Expected<void>()> fn) {
  auto self = shared_from_this();
  return call_on_main<Expected<void>>(
      [self, fn]() -> Expected<void> {
        if (!self->win_) return gone();
        return fn();
      },
      Expected<void>(failure("the event loop is not running")));
}

template <class T>
Expected<T> GtkWin::query(std::function<Expected<T>()> fn) const {
  auto self = std::const_pointer_cast<GtkWin>(shared_from_this());
  return call_on_main<Expected<T>>(
      [self, fn]() -> Expected<T> {
        if (!self->win_) return gone();
        return fn();
      },
      Expected<T>(failure("the event loop is not running")));
}

void GtkWin::create_widgets(WebKitWebContext* context, const std::string& url, bool automation,
                            bool hold_load) {
  auto self = shared_from_this();
  const AppConfig& app_config = app_->config();

  win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(win_);
  gtk_window_set_title(gw, config_.title.c_str());
  gtk_window_set_default_size(gw, static_cast<int>(std::lround(config_.width)),
                              static_cast<int>(std::lround(config_.height)));
  if (config_.min_width || config_.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(config_.min_width.value_or(0)));
    hints.min_height = static_cast<int>(std::lround(config_.min_height.value_or(0)));
    gtk_window_set_geometry_hints(gw, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(gw, config_.resizable);
  gtk_window_set_decorated(gw, config_.decorations);
  gtk_window_set_deletable(gw, config_.closable);
  gtk_window_set_skip_taskbar_hint(gw, config_.skip_taskbar);
  gtk_window_set_skip_pager_hint(gw, config_.skip_taskbar);
  gtk_window_set_keep_above(gw, config_.always_on_top);
  always_on_top = config_.always_on_top;
  gtk_window_set_focus_on_map(gw, config_.focus);
  gtk_window_set_accept_focus(gw, config_.focusable);
  if (config_.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = icon_pixbuf(app_config)) {
    gtk_window_set_icon(gw, icon);
    g_object_unref(icon);
  }
  if (config_.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win_)))
      gtk_widget_set_visual(win_, rgba);
    gtk_widget_set_app_paintable(win_, TRUE);
  }

  connect(win_, "delete-event", on_delete, self);
  connect(win_, "configure-event", on_configure, self);
  connect(win_, "focus-in-event", on_focus, self);
  connect(win_, "focus-out-event", on_focus, self);
  connect(win_, "destroy", on_destroy, self);
  connect(win_, "map", on_map, self);
  connect(win_, "key-press-event", on_key, self);

  context_ = context;
  automation_ = automation;
  create_view();

  // Realised now: GTK creates no X window for a window never shown, and the pet's placement
  // and the foreground test need one.
  gtk_widget_realize(win_);
  if (config_.maximized) gtk_window_maximize(gw);
  if (config_.fullscreen) {
    gtk_window_fullscreen(gw);
    fullscreen = true;
  }
  if (hold_load)
    held_url_ = url;
  else
    webkit_web_view_load_uri(view_, url.c_str());
  if (config_.visible) {
    gtk_widget_show(win_);
    if (config_.focus) gtk_window_present(gw);
  }
}

void GtkWin::create_view() {
  auto self = shared_from_this();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "velmaro",
                                                                         nullptr);
  connect(content, "script-message-with-reply-received::velmaro", on_message, self);
  std::string allow = app_->origin() + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  std::string source = bridge_script(app_->secret_, config_.label, app_->origin(),
                                     app_->config().scheme + "://localhost/__velmaro_bytes__/",
                                     app_->config().native_peer);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, automation_);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", automation_, nullptr));
  g_object_unref(content);
  g_object_unref(settings);

  if (config_.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  } else if (config_.background) {
    GdkRGBA bg{config_.background->r / 255.0, config_.background->g / 255.0,
               config_.background->b / 255.0, config_.background->a / 255.0};
    webkit_web_view_set_background_color(view_, &bg);
  }

  gtk_container_add(GTK_CONTAINER(win_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  connect(view_, "button-press-event", on_button, self);
  connect(view_, "decide-policy", on_decide_policy, self);
  connect(view_, "load-changed", on_load_changed, self);
  connect(view_, "create", on_create, self);
  app_->watch_page_messages(view_);
  if (!config_.preview_scheme.empty()) watch_ = std::make_unique<PageWatch>(view_, config_.label);
  if (config_.drag_drop && !config_.page_drops) {
    // Dropped files become path events; the page then never sees the drop as browser data.
    static GtkTargetEntry uri_list{const_cast<char*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(GTK_WIDGET(view_), GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
    connect(view_, "drag-data-received", on_drag_data, self);
    if (config_.drag_motion) {
      connect(view_, "drag-motion", on_drag_motion, self);
      connect(view_, "drag-leave", on_drag_leave, self);
    }
  }
  if (config_.drag_drop && config_.page_drops) {
    // WebKit stays the drop target, so the page gets the drop as browser data; the paths of the
    // files WebKit fetched for it are reported as well.
    connect(view_, "drag-data-received", on_page_drag_data, self);
    connect(view_, "drag-drop", on_page_drop, self);
  }
}

// --- signals ---------------------------------------------------------------------------------

gboolean GtkWin::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto w = lock(data)) w->request_close();
  return TRUE;  // request_close destroys the window itself unless a handler kept it
}

void GtkWin::request_close() {
  if (!win_) return;
  WindowEvent e;
  e.kind = WindowEventKind::CloseRequested;
  auto keep = shared_from_this();
  app_->window_event(*this, e);
  if (!e.prevent_close && win_) gtk_widget_destroy(win_);
}

gboolean GtkWin::on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer data) {
  auto w = lock(data);
  if (!w) return FALSE;
  int s = gtk_widget_get_scale_factor(w->win_);
  Rect now{ev->x * s, ev->y * s, ev->width * s, ev->height * s};
  Rect before = w->last_rect_;
  w->last_rect_ = now;
  if (before.width != now.width || before.height != now.height) {
    WindowEvent e;
    e.kind = WindowEventKind::Resized;
    e.rect = now;
    w->app_->window_event(*w, e);
  }
  if (before.x != now.x || before.y != now.y) {
    WindowEvent e;
    e.kind = WindowEventKind::Moved;
    e.rect = now;
    w->app_->window_event(*w, e);
  }
  return FALSE;
}

namespace {

struct FocusJob {
  Weak window;
  bool in;
  guint tries = 0;
};

}  // namespace

gboolean GtkWin::on_focus(GtkWidget*, GdkEventFocus* ev, gpointer data) {
  auto w = lock(data);
  if (!w) return FALSE;
  // X delivers the focus change before the window manager publishes the new active window
  // (_NET_ACTIVE_WINDOW), and handlers ask who is in front; they get the event once the
  // property agrees with it, or after kFocusSettleTries checks at the latest. A window manager
  // can publish "no active window" between the two windows of a switch, so a lost focus waits
  // for the window that took it, unless this window was minimised or hidden (then nothing may
  // take the focus, and who is in front no longer matters for it).
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kFocusSettleMs,
      [](gpointer p) -> gboolean {
        auto* job = static_cast<FocusJob*>(p);
        auto w = job->window.lock();
        if (!w || !w->win_) return G_SOURCE_REMOVE;
        Foreground now = w->foreground();
        auto visible = w->is_visible();
        auto minimized = w->is_minimized();
        bool put_away = (visible && !*visible) || (minimized && *minimized);
        bool settled =
            now == Foreground::Unknown || (job->in ? now == Foreground::This
                                                   : put_away || now == Foreground::OurProcess ||
                                                         now == Foreground::OtherProcess);
        if (!settled && ++job->tries < kFocusSettleTries) return G_SOURCE_CONTINUE;
        WindowEvent e;
        e.kind = WindowEventKind::Focused;
        e.focused = job->in;
        w->app_->window_event(*w, e);
        return G_SOURCE_REMOVE;
      },
      new FocusJob{w, ev->in != 0}, [](gpointer p) { delete static_cast<FocusJob*>(p); });
  return FALSE;
}

void GtkWin::load_held_page() {
  if (held_url_.empty() || !win_) return;
  if (!view_) create_view();
  std::string url = std::move(held_url_);
  held_url_.clear();
  webkit_web_view_load_uri(view_, url.c_str());
}

// A window shown before its held page was loaded loads it at once.
void GtkWin::on_map(GtkWidget*, gpointer data) {
  if (auto w = lock(data)) w->load_held_page();
}

void GtkWin::on_destroy(GtkWidget*, gpointer data) {
  auto w = lock(data);
  if (!w || !w->win_) return;
  WindowEvent e;
  e.kind = WindowEventKind::Destroyed;
  w->app_->window_event(*w, e);
  w->watch_.reset();
  w->win_ = nullptr;
  w->view_ = nullptr;
  w->app_->forget(w.get());
}

// WebKitGTK binds neither Alt+Left nor the mouse's back button; pages that left the app (an
// outside link in the main window) rely on them to come back.
gboolean GtkWin::on_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  auto w = lock(data);
  if (!w || !w->view_) return FALSE;
  auto mods = ev->state & gtk_accelerator_get_default_mod_mask();
  if (mods == GDK_MOD1_MASK && (ev->keyval == GDK_KEY_Left || ev->keyval == GDK_KEY_KP_Left) &&
      webkit_web_view_can_go_back(w->view_)) {
    webkit_web_view_go_back(w->view_);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkWin::on_button(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto w = lock(data);
  if (!w || !w->view_ || ev->type != GDK_BUTTON_PRESS) return FALSE;
  if (ev->button == 8 && webkit_web_view_can_go_back(w->view_)) {
    webkit_web_view_go_back(w->view_);
    return TRUE;
  }
  if (ev->button == 9 && webkit_web_view_can_go_forward(w->view_)) {
    webkit_web_view_go_forward(w->view_);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkWin::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto w = lock(data);
  if (!w || !w->view_) return FALSE;
  w->app_->handle_message(*w, value, reply);
  return TRUE;
}

// Top-level navigation stays in the app origin, except that the main window may follow a link
// to a web site (and come back with Alt+Left). Other windows hand outside links to the desktop,
// except a window of previews: its frames stay on the preview scheme and nothing goes outside.
gboolean GtkWin::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
  auto w = lock(data);
  if (!w || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  if (w->app_->is_app_origin(uri.c_str()) || uri.rfind("about:", 0) == 0) return FALSE;
  const std::string& preview = w->config_.preview_scheme;
  if (!preview.empty() && uri.rfind(preview + ":", 0) == 0) return FALSE;
  if (is_web_address(uri) && preview.empty() &&
      (w->config_.label == "main" || w->app_->automation_))
    return FALSE;
  // The page's own data (an <a download> of its object URL) is saved, never shown.
  if (is_blob_of(uri, w->app_->origin())) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (is_web_address(uri) && preview.empty()) open_outside(uri);
  return TRUE;
}

// The view's URI names a load as soon as it starts, while the page before it is still shown and
// running (a back navigation from an outside site to the app names the app at once). What the
// view shows changes only when a load commits.
void GtkWin::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto w = lock(data);
  if (!w || event != WEBKIT_LOAD_COMMITTED) return;
  w->committed_app_origin_ = w->app_->is_app_origin(webkit_web_view_get_uri(view));
  WindowEvent e;
  e.kind = WindowEventKind::PageLoaded;
  w->app_->window_event(*w, e);
}

// target=_blank and window.open: a web address goes to the desktop's browser, an address of
// the app opens in this window; no second webview is made behind the program's back.
GtkWidget* GtkWin::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto w = lock(data);
  if (!w) return nullptr;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  if (!w->config_.preview_scheme.empty())
    VLOG_DEBUG(kTarget, "new window for {} ignored in a window of previews", uri);
  else if (w->app_->is_app_origin(uri.c_str()))
    webkit_web_view_load_uri(view, uri.c_str());
  else if (is_web_address(uri) || uri.rfind("mailto:", 0) == 0)
    open_outside(uri);
  else
    VLOG_DEBUG(kTarget, "new window for {} ignored", uri);
  return nullptr;
}

// The drag's events carry no paths before the drop (reading them would need the data now);
// the first motion of a drag is also its entering. The widget's coordinates are CSS pixels at
// the page's normal zoom.
gboolean GtkWin::on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self) {
  auto w = lock(self);
  if (!w) return FALSE;
  const char* event = w->drag_inside_ ? "velmaro://drag-over" : "velmaro://drag-enter";
  w->drag_inside_ = true;
  Json payload = {{"paths", Json::array()}, {"position", {{"x", x}, {"y", y}}}};
  w->app_->deliver(*w, std::string("window.__VELMARO_IPC__&&window.__VELMARO_IPC__.dispatch(\"") +
                           event + "\"," + dump_json(payload) + ")");
  return FALSE;  // the default handling still answers the drag as a copy
}

void GtkWin::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto w = lock(self);
  if (!w || !w->drag_inside_) return;
  w->drag_inside_ = false;
  w->app_->deliver(
      *w, "window.__VELMARO_IPC__&&window.__VELMARO_IPC__.dispatch(\"velmaro://drag-leave\",null)");
}

// The local files of a drag's URI list.
static std::vector<std::string> dropped_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** u = uris; u && *u; ++u) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  return paths;
}

void GtkWin::on_drag_data(GtkWidget* widget, GdkDragContext* ctx, gint, gint,
                          GtkSelectionData* data, guint, guint time, gpointer self) {
  auto w = lock(self);
  if (!w) return;
  w->drag_inside_ = false;
  WindowEvent e;
  e.kind = WindowEventKind::DragDrop;
  e.paths = dropped_paths(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gtk_drag_finish(ctx, !e.paths.empty(), FALSE, time);
  w->report_drop(std::move(e.paths));
}

void GtkWin::report_drop(std::vector<std::string> paths) {
  if (paths.empty()) return;
  WindowEvent e;
  e.kind = WindowEventKind::DragDrop;
  e.paths = std::move(paths);
  app_->window_event(*this, e);
  Json payload = {{"paths", e.paths}, {"position", {{"x", 0}, {"y", 0}}}};
  app_->deliver(*this,
                "window.__VELMARO_IPC__&&window.__VELMARO_IPC__.dispatch(\"velmaro://drag-drop\"," +
                    dump_json(payload) + ")");
}

// WebKit asks for the drag's data while the pointer moves over the view; the emission goes on to
// WebKit's own handler. A drop that came before the data is reported when the data arrives.
void GtkWin::on_page_drag_data(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data,
                               guint, guint, gpointer self) {
  auto w = lock(self);
  if (!w) return;
  std::vector<std::string> paths = dropped_paths(data);
  if (paths.empty()) return;
  if (w->drag_context_ != ctx) w->drop_waiting_ = false;
  w->drag_context_ = ctx;
  w->drag_paths_ = std::move(paths);
  if (w->drop_waiting_) {
    w->drop_waiting_ = false;
    w->drag_context_ = nullptr;
    w->report_drop(std::move(w->drag_paths_));
    w->drag_paths_.clear();
  }
}

gboolean GtkWin::on_page_drop(GtkWidget*, GdkDragContext* ctx, gint, gint, guint, gpointer self) {
  auto w = lock(self);
  if (!w) return FALSE;
  if (w->drag_context_ == ctx && !w->drag_paths_.empty()) {
    w->drag_context_ = nullptr;
    w->report_drop(std::move(w->drag_paths_));
    w->drag_paths_.clear();
  } else {
    w->drag_context_ = ctx;
    w->drag_paths_.clear();
    w->drop_waiting_ = true;
  }
  return FALSE;  // WebKit performs the drop itself
}

void GtkWin::fire(WindowEvent& e) {
  auto copy = listeners_;
  for (auto& l : copy) l(e);
}

// --- state -----------------------------------------------------------------------------------

bool GtkWin::page_is_app_origin() const {
  return view_ && committed_app_origin_;
}

unsigned long GtkWin::xid() const {
  if (!win_) return 0;
  GdkWindow* gw = gtk_widget_get_window(win_);
  return gw && GDK_IS_X11_WINDOW(gw) ? GDK_WINDOW_XID(gw) : 0;
}

Rect GtkWin::inner_rect_physical() const {
  GdkWindow* gw = gtk_widget_get_window(win_);
  int s = gtk_widget_get_scale_factor(win_);
  int x = 0, y = 0, width = 0, height = 0;
  if (gw) gdk_window_get_origin(gw, &x, &y);
  gtk_window_get_size(GTK_WINDOW(win_), &width, &height);
  return {x * s, y * s, width * s, height * s};
}

const GtkWin::PendingRect* GtkWin::pending() const {
  if (!pending_rect_) return nullptr;
  // Confirmed once the server shows the frame where it was asked to be; the frame can follow
  // the window's own configure event by a while.
  Rect server = server_outer_rect();
  const Rect& want = pending_rect_->outer;
  if (g_get_monotonic_time() >= pending_rect_->until_us ||
      (server.x == want.x && server.y == want.y && server.width == want.width &&
       server.height == want.height))
    pending_rect_.reset();
  return pending_rect_ ? &*pending_rect_ : nullptr;
}

Rect GtkWin::outer_rect_physical() const {
  if (auto* p = pending()) return p->outer;
  return server_outer_rect();
}

Rect GtkWin::server_outer_rect() const {
  GdkWindow* gw = gtk_widget_get_window(win_);
  int s = gtk_widget_get_scale_factor(win_);
  if (!gw) return inner_rect_physical();
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  if (!gtk_widget_get_mapped(win_)) {
    // Unmapped: no frame yet; the size is the window's own and the position the one asked for.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(win_), &x, &y);
    gtk_window_get_size(GTK_WINDOW(win_), &width, &height);
    r = {x, y, width, height};
  }
  return {r.x * s, r.y * s, r.width * s, r.height * s};
}

// --- operations ------------------------------------------------------------------------------

Expected<void> GtkWin::show() {
  return op([this]() -> Expected<void> {
    ++hide_serial_;
    gtk_widget_show(win_);
    return {};
  });
}

namespace {
struct UnloadJob {
  Weak window;
  unsigned serial;
};
}  // namespace

Expected<void> GtkWin::hide() {
  return op([this]() -> Expected<void> {
    bool was_shown = gtk_widget_get_visible(win_);
    gtk_widget_hide(win_);
    unsigned serial = ++hide_serial_;
    // A page preloaded but never shown stays: it was loaded to be ready for its first show.
    if (config_.unload_hidden_after_s == 0 || !was_shown) return {};
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, config_.unload_hidden_after_s,
        [](gpointer p) -> gboolean {
          auto* job = static_cast<UnloadJob*>(p);
          if (auto w = job->window.lock()) w->unload_if_still_hidden(job->serial);
          return G_SOURCE_REMOVE;
        },
        new UnloadJob{weak_from_this(), serial},
        [](gpointer p) { delete static_cast<UnloadJob*>(p); });
    return {};
  });
}

// A hidden page still costs a whole web process; the window loads its first page again when it
// is next shown, as a window never shown does.
void GtkWin::unload_if_still_hidden(unsigned serial) {
  if (serial != hide_serial_ || !win_ || !view_ || !held_url_.empty()) return;
  if (gtk_widget_get_visible(win_)) return;
  held_url_ = app_->page_url(config_.url);
  committed_app_origin_ = false;
  watch_.reset();
  // The page's web process ends with its last view.
  GtkWidget* view = GTK_WIDGET(view_);
  view_ = nullptr;
  gtk_widget_destroy(view);
  // What the page held on the desktop's side (terminals, peer connections, previews) goes too.
  WindowEvent e;
  e.kind = WindowEventKind::PageLoaded;
  app_->window_event(*this, e);
}

Expected<void> GtkWin::set_focus() {
  return op([this]() -> Expected<void> {
    GdkWindow* gw = gtk_widget_get_window(win_);
    // A server timestamp makes the window manager treat this as the user's own request.
    guint32 t = gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(win_), t);
    return {};
  });
}

Expected<void> GtkWin::unminimize() {
  return op([this]() -> Expected<void> {
    gtk_window_deiconify(GTK_WINDOW(win_));
    return {};
  });
}

Expected<void> GtkWin::minimize() {
  return op([this]() -> Expected<void> {
    gtk_window_iconify(GTK_WINDOW(win_));
    return {};
  });
}

Expected<void> GtkWin::close() {
  return op([this]() -> Expected<void> {
    request_close();
    return {};
  });
}

Expected<void> GtkWin::destroy() {
  return op([this]() -> Expected<void> {
    gtk_widget_destroy(win_);
    return {};
  });
}

Expected<void> GtkWin::set_title(const std::string& title) {
  return op([this, title]() -> Expected<void> {
    gtk_window_set_title(GTK_WINDOW(win_), title.c_str());
    return {};
  });
}

Expected<void> GtkWin::set_decorations(bool on) {
  return op([this, on]() -> Expected<void> {
    gtk_window_set_decorated(GTK_WINDOW(win_), on);
    return {};
  });
}

Expected<void> GtkWin::eval(const std::string& script) {
  return op([this, script]() -> Expected<void> {
    // No page yet: a script would only start a web process for an empty document.
    if (!held_url_.empty()) return {};
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
  });
}

Expected<bool> GtkWin::replace_held_page(const std::string& url) {
  return query<bool>([this, url]() -> Expected<bool> {
    if (held_url_.empty()) return false;
    held_url_ = app_->page_url(url);
    return true;
  });
}

Expected<void> GtkWin::set_outer_rect(const Rect& r) {
  return op([this, r]() -> Expected<void> {
    int s = gtk_widget_get_scale_factor(win_);
    int inner_w = 0, inner_h = 0;
    gtk_window_get_size(GTK_WINDOW(win_), &inner_w, &inner_h);
    int border_w = 0, border_h = 0;
    const PendingRect* p = pending();
    if (p) {
      border_w = p->border_width;
      border_h = p->border_height;
      // The size the window is about to take, not the one last confirmed: a request back to
      // the confirmed size must still undo the pending one.
      inner_w = (p->outer.width - border_w) / s;
      inner_h = (p->outer.height - border_h) / s;
    } else if (gtk_widget_get_mapped(win_)) {
      Rect outer = server_outer_rect();
      border_w = std::max(0, outer.width - inner_w * s);
      border_h = std::max(0, outer.height - inner_h * s);
    }
    gtk_window_move(GTK_WINDOW(win_), r.x / s, r.y / s);
    int w = std::max(1, (r.width - border_w) / s), h = std::max(1, (r.height - border_h) / s);
    if (w != inner_w || h != inner_h) gtk_window_resize(GTK_WINDOW(win_), w, h);
    if (gtk_widget_get_mapped(win_)) {
      constexpr gint64 kConfirmWithin = 2 * G_USEC_PER_SEC;
      pending_rect_ = PendingRect{{r.x, r.y, w * s + border_w, h * s + border_h},
                                  border_w,
                                  border_h,
                                  g_get_monotonic_time() + kConfirmWithin};
    }
    return {};
  });
}

Expected<bool> GtkWin::is_visible() const {
  return query<bool>([this]() -> Expected<bool> { return gtk_widget_get_visible(win_) != 0; });
}

Expected<bool> GtkWin::is_minimized() const {
  return query<bool>([this]() -> Expected<bool> {
    GdkWindow* gw = gtk_widget_get_window(win_);
    return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Expected<bool> GtkWin::is_focused() const {
  return query<bool>(
      [this]() -> Expected<bool> { return gtk_window_is_active(GTK_WINDOW(win_)) != 0; });
}

Expected<bool> GtkWin::is_decorated() const {
  return query<bool>(
      [this]() -> Expected<bool> { return gtk_window_get_decorated(GTK_WINDOW(win_)) != 0; });
}

Expected<Rect> GtkWin::outer_rect() const {
  return query<Rect>([this]() -> Expected<Rect> { return outer_rect_physical(); });
}

Expected<double> GtkWin::scale_factor() const {
  return query<double>([this]() -> Expected<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(win_));
  });
}

Expected<std::optional<Monitor>> GtkWin::current_monitor() const {
  return query<std::optional<Monitor>>([this]() -> Expected<std::optional<Monitor>> {
    GdkWindow* gw = gtk_widget_get_window(win_);
    GdkDisplay* display = gtk_widget_get_display(win_);
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : nullptr;
    if (!m) m = gdk_display_get_primary_monitor(display);
    if (!m) return std::optional<Monitor>{};
    GdkRectangle g, wa;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &wa);
    int s = gdk_monitor_get_scale_factor(m);
    return std::optional<Monitor>(Monitor{{g.x * s, g.y * s, g.width * s, g.height * s},
                                          {wa.x * s, wa.y * s, wa.width * s, wa.height * s},
                                          static_cast<double>(s)});
  });
}

Expected<bool> GtkWin::is_dark_theme() const {
  return query<bool>([]() -> Expected<bool> {
    GtkSettings* s = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(s, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme,
                 nullptr);
    gchar* lower = theme ? g_ascii_strdown(theme, -1) : nullptr;
    bool dark = prefer_dark || (lower && g_strrstr(lower, "dark"));
    g_free(lower);
    g_free(theme);
    return dark;
  });
}

Foreground GtkWin::foreground() const {
  auto self = std::const_pointer_cast<GtkWin>(shared_from_this());
  return call_on_main<Foreground>(
      [self]() {
        if (!self->win_) return Foreground::Unknown;
        return x11_foreground(self->win_, self->app_->xids());
      },
      Foreground::Unknown);
}

Expected<void> GtkWin::listen(WindowListener listener) {
  return op([this, listener]() -> Expected<void> {
    listeners_.push_back(listener);
    return {};
  });
}

}  // namespace velmaro::framework::gtk

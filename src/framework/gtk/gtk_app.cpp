#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/log.h"
#include "common/pool.h"
#include "common/secret.h"
#include "framework/bridge_call.h"
#include "framework/gtk/downloads.h"
#include "framework/gtk/internal.h"
#include "framework/gtk/origin.h"
// After our headers: Xlib defines macros (None, Success) that clash with our names.
#include <gdk/gdkx.h>
#include "platform/env.h"
#include "platform/fd.h"
#include "platform/opener.h"
#include "platform/paths.h"

namespace velmaro::framework::gtk {

std::atomic<bool> g_loop_running{false};

namespace {

constexpr const char* kTarget = "quorvel_lib::framework";
constexpr int kExitDeadlineSeconds = 10;
std::thread::id g_main_thread;

// Arguments larger than this are parsed off the main thread so a page sending a whole file as a
// byte list cannot freeze every window while the JSON is read.
constexpr size_t kParseOffMainBytes = 1 << 20;

gboolean run_posted(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

// "zh_CN.UTF-8" → "zh-CN"; the locale names "C" and "POSIX" carry no language.
std::vector<std::string> preferred_languages() {
  std::vector<std::string> out;
  for (const char* const* n = g_get_language_names(); *n; ++n) {
    std::string name = *n;
    if (name == "C" || name == "POSIX" || name.find_first_of(".@") != std::string::npos) continue;
    for (char& c : name)
      if (c == '_') c = '-';
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

constexpr std::string_view kBytesPath = "/__velmaro_bytes__/";
// The web process extension's folder beside the program, and its messages (web_extension.cpp).
constexpr const char* kExtensionsFolder = "velmaro-web-extensions";
constexpr const char* kBytesMessage = "velmaro-bytes";
constexpr const char* kTakenMessage = "velmaro-bytes-taken";

std::string program_dir() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string p(path, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// A sealed memory file holding `bytes`, or -1. Sealed, its size and contents are final for the
// web process that reads it.
int sealed_memory_file(const std::vector<uint8_t>& bytes) {
  platform::UniqueFd fd(::memfd_create("velmaro-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return -1;
  std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!platform::write_all(fd.get(), data) ||
      ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
    return -1;
  return fd.release();
}

// Hands a raw-bytes answer to the page's web process ahead of its name, so the page can take it
// without a fetch. Best effort: without the extension the message is ignored and the page
// fetches the bytes as before.
void hand_over_bytes(WebKitWebView* view, const std::string& name,
                     const std::vector<uint8_t>& bytes) {
  int fd = sealed_memory_file(bytes);
  if (fd < 0) return;
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kBytesMessage, g_variant_new("(s)", name.c_str()), fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
}

// The extension took the bytes: the copy kept for the fetch is no longer needed.
gboolean on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kTakenMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const char* name = nullptr;
    g_variant_get(params, "(&s)", &name);
    static_cast<GtkApp*>(data)->drop_bytes(name);
  }
  return TRUE;
}

struct SchemeContext {
  GtkApp* app;
  std::string scheme;
};

void finish_scheme(WebKitURISchemeRequest* request, const SchemeResponse& r) {
  auto* holder = new std::shared_ptr<const std::vector<uint8_t>>(r.body);
  const uint8_t* data = r.body ? r.body->data() : nullptr;
  size_t size = r.body ? r.body->size() : 0;
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size,
      [](gpointer p) { delete static_cast<std::shared_ptr<const std::vector<uint8_t>>*>(p); },
      holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, r.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* ctx = static_cast<SchemeContext*>(data);
  SchemeRequest r;
  r.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  // The path exactly as requested, query and fragment included: the handler has its own rules.
  size_t scheme_end = r.uri.find("://");
  size_t path_at =
      scheme_end == std::string::npos ? std::string::npos : r.uri.find('/', scheme_end + 3);
  r.path = path_at == std::string::npos ? "/" : r.uri.substr(path_at);
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    r.origin = origin_of(webkit_web_view_get_uri(view));
    r.window = ctx->app->label_of(view);
  }
  // A sandboxed frame of the page (the document frame) asks as an opaque origin: its files are
  // answered for that origin, and the page's own bytes are not handed to it.
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    const char* asker = soup_message_headers_get_one(headers, "Origin");
    if (asker && std::string_view(asker) == "null") r.origin = "null";
  }
  if (ctx->scheme == ctx->app->config_.scheme && r.path.rfind(kBytesPath, 0) == 0) {
    finish_scheme(request, ctx->app->take_bytes(r.path.substr(kBytesPath.size()), r.origin));
    return;
  }
  auto it = ctx->app->schemes_.find(ctx->scheme);
  SchemeHandler handler = ctx->scheme == ctx->app->config_.scheme ? ctx->app->config_.assets
                          : it == ctx->app->schemes_.end()        ? SchemeHandler{}
                                                                  : it->second;
  SchemeResponse response;
  if (handler) {
    response = handler(r);
  } else {
    response.status = 404;
    response.content_type = "text/plain";
    std::string text = "not found";
    response.body = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
  }
  finish_scheme(request, response);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  auto main = app->find("main");
  if (!main) {
    auto windows = app->windows();
    if (windows.empty()) return nullptr;
    main = std::static_pointer_cast<GtkWin>(windows.front());
  }
  return main->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->config_.info.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

// The browser profile all windows share: local storage is common to them and kept between
// runs. The folder holds the user's web data, so only the user may read it.
WebKitWebContext* make_context(const AppInfo& info) {
  WebKitWebsiteDataManager* manager = nullptr;
  auto base = platform::local_app_data();
  if (base && !base->empty()) {
    std::string dir = *base + "/" + info.identifier + "/webview";
    int err = platform::create_dirs(dir, 0700);
    if (err == 0) {
      ::chmod((*base + "/" + info.identifier).c_str(), 0700);
      ::chmod(dir.c_str(), 0700);
      manager = webkit_website_data_manager_new("base-data-directory", dir.c_str(),
                                                "base-cache-directory", (dir + "/cache").c_str(),
                                                nullptr);
    } else {
      VLOG_WARN(kTarget, "web data folder {} unavailable ({}); web storage is not kept", dir,
                std::strerror(err));
    }
  }
  if (!manager) manager = webkit_website_data_manager_new_ephemeral();
  webkit_website_data_manager_set_itp_enabled(manager, FALSE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  auto langs = preferred_languages();
  std::vector<const char*> ptrs;
  for (auto& l : langs) ptrs.push_back(l.c_str());
  ptrs.push_back(nullptr);
  if (!langs.empty()) webkit_web_context_set_preferred_languages(context, ptrs.data());
  return context;
}

}  // namespace

bool on_main_thread() {
  return std::this_thread::get_id() == g_main_thread;
}

void post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)),
                  delete_posted);
}

void prepare_environment(const std::string& program_name, const std::string& application_name) {
  if (!platform::env_utf8("GDK_BACKEND")) platform::force_env("GDK_BACKEND", "x11");
  // WebKit's own renderer stays on: without it (WEBKIT_DISABLE_DMABUF_RENDERER=1) pages are drawn
  // without compositing, which paints a changed area of a transparent page over that area's old
  // pixels, so a transparent window keeps traces of whatever moved or went away. Without a GPU
  // the renderer hands its frames over in shared memory by itself.
  g_set_prgname(program_name.c_str());
  g_set_application_name(application_name.c_str());
}

bool automation_requested() {
  auto v = platform::env_utf8("VELMARO_AUTOMATION");
  return v && *v == "1";
}

// --- Builder ---------------------------------------------------------------------------------

Builder& Builder::plugin(Plugin p) {
  plugins_.push_back(p);
  return *this;
}
Builder& Builder::register_uri_scheme(std::string scheme, SchemeHandler handler) {
  schemes_[std::move(scheme)] = std::move(handler);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_ = std::move(handler);
  return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
  command_ = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Expected<std::unique_ptr<Application>> Builder::build(AppConfig config) {
  if (!duplicate_state_.empty())
    return failure("state for type '" + duplicate_state_ + "' is already being managed");
  if (config.windows.empty()) return failure("the configuration has no windows");
  g_main_thread = std::this_thread::get_id();
  if (!gtk_init_check(nullptr, nullptr)) return failure("failed to open the display");
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
    return failure("the desktop backend needs an X11 display (GDK_BACKEND=x11)");

  auto app = std::make_unique<GtkApp>();
  app->config_ = std::move(config);
  app->plugins_ = plugins_;
  app->schemes_ = schemes_;
  app->window_event_ = window_event_;
  app->command_ = command_;
  app->setup_ = setup_;
  app->secret_ = random_secret();
  app->automation_ = automation_requested();
  for (auto& m : managed_) m(*app);

  app->context_ = make_context(app->config_.info);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->context_);
  std::vector<std::string> names{app->config_.scheme};
  for (auto& [name, _] : schemes_)
    if (name != app->config_.scheme) names.push_back(name);
  for (auto& name : names) {
    auto* ctx = new SchemeContext{app.get(), name};
    webkit_web_context_register_uri_scheme(
        app->context_, name.c_str(), on_scheme_request, ctx,
        [](gpointer p) { delete static_cast<SchemeContext*>(p); });
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  // A secure context gives the pages the APIs that need one (WebCodecs, clipboard, crypto).
  webkit_security_manager_register_uri_scheme_as_secure(security, app->config_.scheme.c_str());
  if (std::string dir = program_dir(); !dir.empty()) {
    webkit_web_context_set_web_extensions_directory(app->context_,
                                                    (dir + "/" + kExtensionsFolder).c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        app->context_, g_variant_new_string(app->origin().c_str()));
  }
  watch_downloads(app->context_);
  if (app->automation_) {
    webkit_web_context_set_automation_allowed(app->context_, TRUE);
    g_signal_connect(app->context_, "automation-started", G_CALLBACK(on_automation_started),
                     app.get());
  }
  return std::unique_ptr<Application>(std::move(app));
}

// --- Application -----------------------------------------------------------------------------

std::string GtkApp::origin() const {
  if (!config_.dev_url.empty()) return origin_of(config_.dev_url.c_str());
  return config_.scheme + "://localhost";
}

std::string GtkApp::page_url(const std::string& relative) const {
  std::string base = config_.dev_url.empty() ? origin() + "/" : config_.dev_url;
  if (!base.empty() && base.back() != '/') base += '/';
  std::string rel = relative;
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  return base + rel;
}

bool GtkApp::is_app_origin(const char* uri) const {
  return uri && origin_of(uri) == origin();
}

bool GtkApp::allows(const std::string& builtin) const {
  return std::find(config_.allowed_builtins.begin(), config_.allowed_builtins.end(), builtin) !=
         config_.allowed_builtins.end();
}

std::string GtkApp::label_of(WebKitWebView* view) {
  std::lock_guard lock(windows_mu_);
  for (auto& w : windows_)
    if (w->view() == view) return w->config().label;
  return {};
}

std::shared_ptr<GtkWin> GtkApp::find(std::string_view label) {
  std::lock_guard lock(windows_mu_);
  for (auto& w : windows_)
    if (w->config().label == label) return w;
  return nullptr;
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) {
  return find(label);
}

std::vector<std::shared_ptr<Window>> GtkApp::windows() {
  std::lock_guard lock(windows_mu_);
  return {windows_.begin(), windows_.end()};
}

std::vector<unsigned long> GtkApp::xids() const {
  std::vector<std::shared_ptr<GtkWin>> copy;
  {
    std::lock_guard lock(windows_mu_);
    copy = windows_;
  }
  std::vector<unsigned long> out;
  for (auto& w : copy)
    if (unsigned long x = w->xid()) out.push_back(x);
  return out;
}

void GtkApp::forget(GtkWin* w) {
  bool none_left;
  {
    std::lock_guard lock(windows_mu_);
    std::erase_if(windows_, [&](auto& p) { return p.get() == w; });
    none_left = windows_.empty();
  }
  // With no window left there is nothing to run for: the loop ends as a window closing would.
  if (none_left && !exiting_) exit(0);
}

Expected<std::shared_ptr<GtkWin>> GtkApp::create_on_main(const WindowConfig& config,
                                                         bool hold_load) {
  if (find(config.label))
    return failure("a webview with label `" + config.label + "` already exists");
  auto w = std::make_shared<GtkWin>(this, config);
  {
    std::lock_guard lock(windows_mu_);
    windows_.push_back(w);
  }
  w->create_widgets(context_, page_url(config.url), automation_, hold_load);
  return w;
}

void GtkApp::watch_page_messages(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_page_message), this);
}

Expected<std::shared_ptr<Window>> GtkApp::create_window(const WindowConfig& config) {
  using R = Expected<std::shared_ptr<Window>>;
  return call_on_main<R>(
      [&]() -> R {
        if (exiting_) return failure("the application is exiting");
        auto w = create_on_main(config);
        if (!w) return failure(w.error());
        return std::static_pointer_cast<Window>(*w);
      },
      R(failure("the event loop is not running")));
}

Expected<std::optional<Monitor>> GtkApp::primary_monitor() {
  using R = Expected<std::optional<Monitor>>;
  return call_on_main<R>(
      []() -> R {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!m && display && gdk_display_get_n_monitors(display) > 0)
          m = gdk_display_get_monitor(display, 0);
        if (!m) return std::optional<Monitor>{};
        GdkRectangle g, wa;
        gdk_monitor_get_geometry(m, &g);
        gdk_monitor_get_workarea(m, &wa);
        int s = gdk_monitor_get_scale_factor(m);
        return std::optional<Monitor>(Monitor{{g.x * s, g.y * s, g.width * s, g.height * s},
                                              {wa.x * s, wa.y * s, wa.width * s, wa.height * s},
                                              static_cast<double>(s)});
      },
      R(failure("the event loop is not running")));
}

namespace {
void on_paced_script_ran(GObject* view, GAsyncResult* result, gpointer data) {
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(value);
  delete static_cast<std::shared_ptr<PacedDelivery>*>(data);
}
}  // namespace

void GtkApp::deliver(GtkWin& w, const std::string& script,
                     const std::shared_ptr<PacedDelivery>& paced) {
  // Events carry the program's data; a page of another origin in the main window gets none.
  if (!w.view() || !w.page_is_app_origin()) return;
  // WebKit answers every evaluation, also for a page that closes or a web process that ends
  // first, so the hold is always let go.
  webkit_web_view_evaluate_javascript(w.view(), script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr,
                                      paced ? on_paced_script_ran : nullptr,
                                      paced ? new std::shared_ptr<PacedDelivery>(paced) : nullptr);
}

namespace {
// The script runs in whatever document the view holds when it arrives, which may have changed
// since the delivery was decided: it checks the document's origin (which no page can fake)
// itself.
std::string event_script(const std::string& origin, std::string_view event, const Json& payload) {
  return "window.location.origin===" + dump_json(origin) +
         "&&window.__VELMARO_IPC__&&window.__VELMARO_IPC__.dispatch(" +
         dump_json(std::string(event)) + "," + dump_json(payload) + ")";
}
}  // namespace

Expected<void> GtkApp::emit(std::string_view event, const Json& payload) {
  std::string script = event_script(origin(), event, payload);
  post_to_main([this, script = std::move(script)] {
    std::vector<std::shared_ptr<GtkWin>> copy;
    {
      std::lock_guard lock(windows_mu_);
      copy = windows_;
    }
    for (auto& w : copy) deliver(*w, script);
  });
  return {};
}

Expected<void> GtkApp::emit_paced(std::string_view event, const Json& payload,
                                  std::function<void()> delivered) {
  std::string script = event_script(origin(), event, payload);
  post_to_main([this, script = std::move(script), delivered = std::move(delivered)]() mutable {
    std::vector<std::shared_ptr<GtkWin>> copy;
    {
      std::lock_guard lock(windows_mu_);
      copy = windows_;
    }
    // Each page holds the delivery until it has run the script; the last one lets it go.
    auto paced = std::make_shared<PacedDelivery>(std::move(delivered));
    for (auto& w : copy) deliver(*w, script, paced);
  });
  return {};
}

Expected<void> GtkApp::emit_to(std::string_view label, std::string_view event,
                               const Json& payload) {
  if (!find(label)) return failure("window not found");
  std::string script = event_script(origin(), event, payload);
  post_to_main([this, label = std::string(label), script = std::move(script)] {
    if (auto w = find(label)) deliver(*w, script);
  });
  return {};
}

void GtkApp::exit(int code) {
  post_to_main([this, code] {
    if (exiting_.exchange(true)) return;
    exit_code_ = code;
    // Ending must not depend on WebKit's child processes answering: past the deadline the
    // process ends with the requested code all the same.
    std::thread([code] {
      std::this_thread::sleep_for(std::chrono::seconds(kExitDeadlineSeconds));
      std::fprintf(stderr, "velmaro: shutting down took too long; ending now\n");
      std::_Exit(code);
    }).detach();
    std::vector<std::shared_ptr<GtkWin>> copy;
    {
      std::lock_guard lock(windows_mu_);
      copy = windows_;
    }
    // Destroying the views lets WebKit close their pages properly before the loop ends.
    for (auto& w : copy)
      if (w->widget()) gtk_widget_destroy(w->widget());
    gtk_main_quit();
  });
}

void GtkApp::window_event(GtkWin& w, WindowEvent& e) {
  if (window_event_) window_event_(*this, w, e);
  w.fire(e);
}

namespace {
constexpr guint kHeldPagesDeadlineSeconds = 5;

// WebKit reports a load finished before the page's own load event has run (the page's module
// scripts can still be running then), so the held pages wait for that event too. The script runs
// in a world of its own, out of the page's reach; whatever it answers, even an error, releases
// them.
constexpr const char* kAwaitLoadEvent =
    "return document.readyState === 'complete' ? true : new Promise((resolve) =>"
    " window.addEventListener('load', () => resolve(true), { once: true }));";

void on_page_load_event(GObject* view, GAsyncResult* result, gpointer app) {
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  static_cast<GtkApp*>(app)->load_held_pages();
}

void on_first_page_load(WebKitWebView* view, WebKitLoadEvent event, gpointer app) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_page_load), app);
  webkit_web_view_call_async_javascript_function(view, kAwaitLoadEvent, -1, nullptr,
                                                 "velmaro-startup", nullptr, nullptr,
                                                 on_page_load_event, app);
}
}  // namespace

void GtkApp::load_held_pages() {
  std::vector<std::shared_ptr<GtkWin>> copy;
  {
    std::lock_guard lock(windows_mu_);
    copy = windows_;
  }
  for (auto& w : copy) w->load_held_page();
}

// The windows of the configuration, in its order. Hidden windows that follow a visible one load
// their pages when first shown; preloaded, once that one's page has loaded (or after a deadline,
// or when they are shown): started together, their web processes would compete with the first
// page for the processor.
void GtkApp::create_startup_windows() {
  std::shared_ptr<GtkWin> first_visible;
  bool held = false;
  for (const WindowConfig& c : config_.windows) {
    bool hold = first_visible && !c.visible;
    auto w = create_on_main(c, hold);
    if (!w) {
      std::fprintf(stderr, "error while running application: %s\n", w.error().c_str());
      exit_code_ = 101;
      exiting_ = true;
      gtk_main_quit();
      return;
    }
    if (!first_visible && c.visible) first_visible = *w;
    held = held || hold;
  }
  if (!held || !config_.preload_hidden_pages) return;
  g_signal_connect(first_visible->view(), "load-changed", G_CALLBACK(on_first_page_load), this);
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kHeldPagesDeadlineSeconds, run_posted,
                             new std::function<void()>([this] { load_held_pages(); }),
                             delete_posted);
}

int GtkApp::run() {
  post_to_main([this] {
    create_startup_windows();
    if (exiting_) return;
    if (setup_) {
      auto done = setup_(*this);
      if (!done) {
        std::fprintf(stderr, "error while running application: %s\n", done.error().c_str());
        exiting_ = true;
        exit_code_ = 101;
        gtk_main_quit();
      }
    }
  });
  g_loop_running = true;
  gtk_main();
  g_loop_running = false;
  {
    std::lock_guard lock(windows_mu_);
    for (auto& w : windows_)
      if (w->widget()) gtk_widget_destroy(w->widget());
  }
  // Work posted while the loop was ending still runs (against destroyed windows it fails
  // harmlessly), so no thread waits forever for the main thread.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  if (context_) {
    g_object_unref(context_);
    context_ = nullptr;
  }
  return exit_code_;
}

std::string GtkApp::stash_bytes(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  std::string name = random_secret();
  {
    std::lock_guard lock(bytes_mu_);
    bytes_[name] = std::move(bytes);
  }
  // A page that never fetches its bytes (it was closed) must not keep them alive for ever.
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, 120, run_posted,
                             new std::function<void()>([this, name] {
                               std::lock_guard lock(bytes_mu_);
                               bytes_.erase(name);
                             }),
                             delete_posted);
  return name;
}

void GtkApp::drop_bytes(const std::string& name) {
  std::lock_guard lock(bytes_mu_);
  bytes_.erase(name);
}

SchemeResponse GtkApp::take_bytes(const std::string& name, const std::string& requester) {
  SchemeResponse r;
  std::shared_ptr<const std::vector<uint8_t>> body;
  if (requester == origin()) {
    std::lock_guard lock(bytes_mu_);
    if (auto it = bytes_.find(name); it != bytes_.end()) {
      body = it->second;
      bytes_.erase(it);
    }
  }
  if (!body) {
    r.status = 404;
    r.content_type = "text/plain";
    r.body = std::make_shared<std::vector<uint8_t>>();
    return r;
  }
  r.body = std::move(body);
  r.headers.emplace_back("Access-Control-Allow-Origin", requester);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// --- Command bridge --------------------------------------------------------------------------

namespace {

// One pending reply of the page's `invoke`. Settled once, on the main thread; a reply whose
// page has gone away is dropped by WebKit without harm.
struct Pending {
  GtkApp* app;
  std::weak_ptr<GtkWin> window;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::atomic<bool> settled{false};

  Pending(GtkApp* a, std::weak_ptr<GtkWin> w, WebKitScriptMessageReply* r, JSCContext* c)
      : app(a),
        window(std::move(w)),
        reply(webkit_script_message_reply_ref(r)),
        context(JSC_CONTEXT(g_object_ref(c))) {}
  ~Pending() {
    auto* r = reply;
    auto* c = context;
    auto release = [r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    };
    if (on_main_thread())
      release();
    else
      post_to_main(release);
  }

  void settle(Answer answer) {
    if (settled.exchange(true)) return;
    std::string text;
    if (answer.kind == Answer::Kind::Bytes) {
      // Script-message replies cannot carry an ArrayBuffer (one arrives as an empty object), so
      // the bytes wait under a random one-time name and the page fetches them from the app
      // origin's scheme as a response body. Faster, the page's web process gets them first
      // and the page takes them from there; the fetch remains for when that did not happen.
      auto held = std::make_shared<const std::vector<uint8_t>>(std::move(answer.bytes));
      std::string name = app->stash_bytes(held);
      auto w = window.lock();
      if (w && w->view() && w->page_is_app_origin() && !held->empty())
        hand_over_bytes(w->view(), name, *held);
      text = "B" + name;
    } else {
      text =
          answer.kind == Answer::Kind::Json ? "J" + answer_json_text(answer) : "E" + answer.error;
    }
    auto* owned = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

std::optional<BridgeCall> read_bridge_call(JSCValue* value, const std::string& secret) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  auto call = parse_bridge_call(std::string_view(data, size), secret);
  g_bytes_unref(bytes);
  return call;
}

}  // namespace

void GtkApp::handle_message(GtkWin& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending =
      std::make_shared<Pending>(this, w.weak_from_this(), reply, jsc_value_get_context(value));
  auto respond = [pending](Answer a) {
    if (on_main_thread()) {
      pending->settle(std::move(a));
    } else {
      post_to_main([pending, a = std::move(a)]() mutable { pending->settle(std::move(a)); });
    }
  };
  // Only the app's own top-level documents hold the secret; everything else is refused before
  // anything of the message is looked at.
  std::optional<BridgeCall> message;
  if (w.page_is_app_origin()) message = read_bridge_call(value, secret_);
  if (!message) {
    VLOG_WARN(kTarget, "command bridge: refused a message from {} in window {}",
              w.view() && webkit_web_view_get_uri(w.view()) ? webkit_web_view_get_uri(w.view())
                                                            : "(none)",
              w.label());
    respond(Answer::fail("the command bridge refused the message"));
    return;
  }
  std::string name = std::move(message->name);
  std::string args = std::move(message->args);
  auto self = w.shared_from_this();

  auto dispatch = [this, self, name, respond](Payload payload) {
    if (name.rfind("plugin:", 0) == 0) {
      run_builtin(*this, *self, name, payload, respond);
      return;
    }
    Invoke call{name, std::move(payload), self, respond};
    if (!command_ || !command_(*this, std::move(call)))
      respond(Answer::fail("Command " + name + " not found"));
  };
  auto parse_and_dispatch = [respond, dispatch](const std::string& text) {
    std::string error;
    auto payload = Payload::parse(text.empty() ? "{}" : text, &error);
    if (!payload)
      respond(Answer::fail("invalid args: " + error));
    else
      dispatch(std::move(*payload));
  };
  // Calls are dispatched in the order they arrive, so a page's synchronous calls take effect in
  // the order it made them even when a large one is parsed off the main thread: the calls after
  // it wait for their turn.
  if (args.size() < kParseOffMainBytes && calls_in_order_.empty()) {
    parse_and_dispatch(args);
    return;
  }
  auto call = std::make_shared<std::function<void()>>();
  calls_in_order_.push_back(call);
  if (args.size() < kParseOffMainBytes) {
    *call = [args = std::move(args), parse_and_dispatch] { parse_and_dispatch(args); };
    return;
  }
  worker_pool().post([this, call, args = std::move(args), respond, dispatch]() mutable {
    std::string error;
    auto payload = std::make_shared<std::optional<Payload>>(Payload::parse(args, &error));
    post_to_main([this, call, payload, error, respond, dispatch] {
      *call = [payload, error, respond, dispatch] {
        if (*payload)
          dispatch(std::move(**payload));
        else
          respond(Answer::fail("invalid args: " + error));
      };
      dispatch_ready_calls();
    });
  });
}

void GtkApp::dispatch_ready_calls() {
  while (!calls_in_order_.empty() && *calls_in_order_.front()) {
    auto call = std::move(calls_in_order_.front());
    calls_in_order_.pop_front();
    (*call)();
  }
}

}  // namespace velmaro::framework::gtk

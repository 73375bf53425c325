// The framework's own page commands: events, window operations, application facts, dialogs,
// the shell's `open`, notifications and path helpers. Every one is checked against the
// configuration's permission list first; shell execute/spawn and every file-system command are
// refused whatever the list says.
#include "common/log.h"
#include "common/pool.h"
#include "framework/gtk/internal.h"
#include "framework/url_scope.h"
#include "platform/opener.h"
#include "platform/paths.h"

namespace velmaro::framework::gtk {
namespace {

constexpr const char* kTarget = "quorvel_lib::framework";

// Events whose meaning is "the program says so": a page must not be able to fake a toast
// answer, a visibility report, terminal output, a file change, or engine and installer progress.
constexpr std::string_view kNativeOnlyEvents[] = {
    "notification-reply",
    "notification-approval",
    "main-window-visibility",
    "main-window-visibility-changed",
    "fv-pty-output",
    "fv-pty-exit",
    "fv://fs-change",
    "engine-download-progress",
    "installer-progress",
    "installer-download-start",
    "installer-download-progress",
    "installer-download-complete",
    "rtc://state",
    "rtc://candidate",
    "rtc://channel",
    "rtc://datachannel",
    "rtc://data",
    "rtc://buffered",
};

// Compares whole names, with upper and lower case distinct: "fv-pty-exit" is found, "fv-pty" is
// not. An event the program alone may send has to be listed under its exact name.
bool native_only(std::string_view event) {
  for (auto e : kNativeOnlyEvents)
    if (e == event) return true;
  return false;
}

// Has the fields that the page's `setSize` reads, as rect_pos has those of `setPosition`, so a
// queried size or position can be handed back unchanged. Both are given physical pixels by their
// callers.
Json rect_size(const Rect& r) {
  return {{"width", r.width}, {"height", r.height}};
}
Json rect_pos(const Rect& r) {
  return {{"x", r.x}, {"y", r.y}};
}

// Null for no monitor, which the callers rely on when GDK names no primary monitor or the window
// has no GDK window yet.
Json monitor_json(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle g, wa;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &wa);
  // GDK gives geometry and work area in logical pixels; times the scale they become the physical
  // pixels used for window rectangles. A monitor of 1920 × 1080 at x = 1920 with scale 2 is
  // reported as 3840 × 2160 at x = 3840.
  int s = gdk_monitor_get_scale_factor(m);
  // GDK may not know a model; the page then gets an empty name.
  const char* model = gdk_monitor_get_model(m);
  return {{"name", model ? model : ""},
          {"position", {{"x", g.x * s}, {"y", g.y * s}}},
          {"size", {{"width", g.width * s}, {"height", g.height * s}}},
          {"workArea",
           {{"position", {{"x", wa.x * s}, {"y", wa.y * s}}},
            {"size", {{"width", wa.width * s}, {"height", wa.height * s}}}}},
          {"scaleFactor", s}};
}

// Joins from left to right without resolving "." or "..". Empty parts are skipped, a part with a
// leading slash discards what came before it, and a slash is added only where one is lacking:
// "a/", "", "b" give "a/b", while "x", "/etc", "y" give "/etc/y". No parts give an empty string.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (auto& p : parts) {
    if (p.empty()) continue;
    if (!p.empty() && p.front() == '/')
      out = p;
    else
      out = out.empty() || out.back() == '/' ? out + p : out + "/" + p;
  }
  return out;
}

// "a/./b/../c" → "a/c", keeping a leading "/" and refusing to climb above the root.
std::string normalized(const std::string& path) {
  if (path.empty()) return ".";
  bool absolute = path.front() == '/';
  std::vector<std::string> out;
  size_t i = 0;
  // `i` may equal the size: "a/" leaves an empty last part there, which is dropped like the empty
  // part in "a//b". The step to j + 1 then ends the loop.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    // Takes back the name before it, if there is one. Otherwise an absolute path ignores it
    // ("/../a" gives "/a") and a relative one keeps it, because its start is unknown: "a/../../b"
    // gives "../b".
    if (part == "..") {
      if (!out.empty() && out.back() != "..")
        out.pop_back();
      else if (!absolute)
        out.push_back("..");
    } else if (!part.empty() && part != ".") {
      out.push_back(part);
    }
    i = j + 1;
  }
  std::string s = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) s += (k ? "/" : "") + out[k];
  // When everything cancels out, as in "a/..", the result is "." and not an empty path; "/.."
  // still has its leading slash and gives "/".
  return s.empty() ? "." : s;
}

// Nothing for a name not listed here and also for a folder the desktop has not set;
// resolve_directory answers "unknown path" in both cases.
std::optional<std::string> known_folder(const std::string& name) {
  auto special = [](GUserDirectory d) -> std::optional<std::string> {
    // Null when the user has no such folder configured. The string belongs to GLib, so it is
    // copied and not freed.
    const char* p = g_get_user_special_dir(d);
    return p ? std::optional<std::string>(p) : std::nullopt;
  };
  if (name == "home") return platform::home_dir();
  if (name == "temp") return platform::temp_dir();
  if (name == "document") return platform::documents_dir();
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "config") return platform::config_dir();
  if (name == "cache") return std::string(g_get_user_cache_dir());
  if (name == "data" || name == "localData") return platform::local_app_data();
  return std::nullopt;
}

// What a family's handler works with. Its members are references into run_builtin's frame, so a
// Ctx is valid only until the handler returns: work that answers later, such as a dialog or a pool
// task, has to copy `respond` and keep nothing else of it.
struct Ctx {
  GtkApp& app;
  GtkWin& caller;
  const std::string& family;
  const std::string& command;
  Args& args;
  std::function<void(Answer)>& respond;
  const Payload& payload;
};

// Returns void so that handlers can write `return answer(...)`. A call may be answered at most
// once, so nothing on a path may answer again after this.
void answer(Ctx& c, Answer a) {
  c.respond(std::move(a));
}

// --- events ------------------------------------------------------------------------------------

void events(Ctx& c) {
  if (c.command == "emit" || c.command == "emit_to") {
    // Only `emit_to` needs a target; for `emit` the argument is not asked for, so leaving it out
    // is no error.
    std::string target = c.command == "emit_to" ? c.args.text("target") : "";
    std::string event = c.args.text("event");
    // The arguments are read first and checked together here; their values are not used before
    // this check.
    if (!c.args.ok()) return answer(c, c.args.failure());
    if (event.empty()) return answer(c, Answer::fail("invalid event name"));
    // Stands before the two commands part, so naming a target does not get a page around the list.
    if (native_only(event))
      return answer(c, Answer::fail("event " + event + " may only be emitted by the application"));
    // The reader passes the field's JSON on as it stands, since what a payload means is a matter
    // between the sender and the listeners.
    Json payload = c.args.record<Json>(
        "payload", [](const Field& f, std::string*) { return std::optional<Json>(f.json()); });
    if (c.command == "emit") {
      c.app.emit(event, payload);
      return answer(c, Answer::null());
    }
    auto r = c.app.emit_to(target, event, payload);
    return answer(c, r ? Answer::null() : Answer::fail(r.error()));
  }
  answer(c, Answer::fail("Command plugin:event|" + c.command + " not found"));
}

// --- windows -----------------------------------------------------------------------------------

void windows(Ctx& c) {
  // The first three commands concern no single window and are answered before a target is looked
  // up. The others share the lookup below, so an unknown command is reported only once its window
  // has been found.
  const std::string& op = c.command;
  if (op == "get_all_windows") {
    Json labels = Json::array();
    for (auto& w : c.app.windows()) labels.push_back(w->label());
    return answer(c, Answer::value(labels));
  }
  GdkDisplay* display = gdk_display_get_default();
  if (op == "primary_monitor") {
    return answer(c, Answer::value(monitor_json(gdk_display_get_primary_monitor(display))));
  }
  if (op == "available_monitors") {
    Json all = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return answer(c, Answer::value(all));
  }
  auto label = c.args.opt_text("label");
  if (!c.args.ok()) return answer(c, c.args.failure());
  // Without a label the command is meant for the calling window. The shared pointer keeps the
  // window object alive to the end of this function, even if an operation such as `close` makes
  // the application let go of it.
  std::shared_ptr<GtkWin> target = label ? c.app.find(*label) : c.caller.shared_from_this();
  // A window object can be there without its widget. Stopping here lets the operations below use
  // the widget unchecked.
  if (!target || !target->widget()) return answer(c, Answer::fail("window not found"));
  GtkWin& w = *target;
  GtkWindow* gw = GTK_WINDOW(w.widget());
  // Null until GTK has realized the widget. `state` then answers false, and `current_monitor`
  // gives null.
  GdkWindow* gdkw = gtk_widget_get_window(w.widget());
  auto state = [&](GdkWindowState s) { return gdkw && (gdk_window_get_state(gdkw) & s) != 0; };
  auto done = [&] { answer(c, Answer::null()); };
  auto flag = [&](const char* key) {
    bool v = c.args.boolean(key);
    return v;
  };

  // The comma runs the operation first and answers afterwards. The result of `minimize` is
  // dropped, so the page gets null either way.
  if (op == "minimize") return (void)w.minimize(), done();
  if (op == "maximize") return gtk_window_maximize(gw), done();
  if (op == "unmaximize") return gtk_window_unmaximize(gw), done();
  if (op == "toggle_maximize") {
    // Decided by the state GDK last saw. Maximizing is a request to the window manager, so the
    // state changes only after it has acted.
    if (state(GDK_WINDOW_STATE_MAXIMIZED))
      gtk_window_unmaximize(gw);
    else
      gtk_window_maximize(gw);
    return done();
  }
  if (op == "close") return w.request_close(), done();
  if (op == "hide") return gtk_widget_hide(w.widget()), done();
  if (op == "show") return gtk_widget_show(w.widget()), done();
  if (op == "set_focus") return (void)w.set_focus(), done();
  if (op == "set_always_on_top") {
    bool v = flag("value");
    if (!c.args.ok()) return answer(c, c.args.failure());
    gtk_window_set_keep_above(gw, v);
    // GtkWindow has no getter for this setting, so the value is kept on the window for
    // `is_always_on_top`.
    w.always_on_top = v;
    return done();
  }
  if (op == "set_fullscreen") {
    bool v = flag("value");
    if (!c.args.ok()) return answer(c, c.args.failure());
    if (v)
      gtk_window_fullscreen(gw);
    else
      gtk_window_unfullscreen(gw);
    w.fullscreen = v;
    return done();
  }
  if (op == "set_position" || op == "set_size") {
    bool pos = op == "set_position";
    int32_t a = c.args.i32(pos ? "x" : "width");
    int32_t b = c.args.i32(pos ? "y" : "height");
    if (!c.args.ok()) return answer(c, c.args.failure());
    // Starts from the present rectangle so that the half not named stays as it is: `set_size` with
    // 640 and 480 on a window at 10, 20 leaves it at 10, 20. The numbers from the page are taken
    // as physical pixels.
    Rect r = w.outer_rect_physical();
    if (pos)
      r.x = a, r.y = b;
    else
      r.width = a, r.height = b;
    auto res = w.set_outer_rect(r);
    return answer(c, res ? Answer::null() : Answer::fail(res.error()));
  }
  if (op == "start_dragging") {
    GdkDisplay* d = gtk_widget_get_display(w.widget());
    GdkSeat* seat = gdk_display_get_default_seat(d);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    // The command arrives as a message without the mouse event behind it, so the pointer's
    // position on the screen is asked for here. Without a pointer device it stays 0, 0.
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    // The 1 is the primary mouse button, the one whose release ends the drag. GDK_CURRENT_TIME
    // stands in for the time of the event, which is not known here.
    gtk_window_begin_move_drag(gw, 1, x, y, GDK_CURRENT_TIME);
    return done();
  }
  auto value = [&](Json v) { answer(c, Answer::value(std::move(v))); };
  // GTK's booleans are integers; the comparison makes the page receive true or false and not 1 or
  // 0.
  if (op == "is_visible") return value(gtk_widget_get_visible(w.widget()) != 0);
  if (op == "is_focused") return value(gtk_window_is_active(gw) != 0);
  if (op == "is_maximized") return value(state(GDK_WINDOW_STATE_MAXIMIZED));
  if (op == "is_minimized") return value(state(GDK_WINDOW_STATE_ICONIFIED));
  // `set_fullscreen` notes its value at once while the window manager acts later, so either source
  // is enough: a query right after switching on already gives true.
  if (op == "is_fullscreen") return value(state(GDK_WINDOW_STATE_FULLSCREEN) || w.fullscreen);
  if (op == "is_decorated") return value(gtk_window_get_decorated(gw) != 0);
  if (op == "is_always_on_top") return value(w.always_on_top);
  if (op == "is_resizable") return value(gtk_window_get_resizable(gw) != 0);
  if (op == "is_closable") return value(gtk_window_get_deletable(gw) != 0);
  if (op == "inner_size") return value(rect_size(w.inner_rect_physical()));
  if (op == "outer_size") return value(rect_size(w.outer_rect_physical()));
  if (op == "inner_position") return value(rect_pos(w.inner_rect_physical()));
  if (op == "outer_position") return value(rect_pos(w.outer_rect_physical()));
  if (op == "scale_factor") return value(gtk_widget_get_scale_factor(w.widget()));
  // GTK returns null for a window without a title, and a std::string must not be built from null.
  if (op == "title")
    return value(std::string(gtk_window_get_title(gw) ? gtk_window_get_title(gw) : ""));
  if (op == "theme") {
    auto dark = w.is_dark_theme();
    // The first test is for success, the second reads the value: a theme that cannot be determined
    // counts as light.
    return value(dark && *dark ? "dark" : "light");
  }
  if (op == "current_monitor")
    return value(monitor_json(gdkw ? gdk_display_get_monitor_at_window(display, gdkw) : nullptr));
  answer(c, Answer::fail("Command plugin:window|" + op + " not found"));
}

// --- application facts -------------------------------------------------------------------------

void application(Ctx& c) {
  const AppInfo& info = c.app.config().info;
  if (c.command == "name") return answer(c, Answer::value(info.product_name));
  if (c.command == "version") return answer(c, Answer::value(info.version));
  if (c.command == "identifier") return answer(c, Answer::value(info.identifier));
  // These functions report the WebKitGTK library loaded at run time, which may be newer than the
  // one the program was built with.
  if (c.command == "framework_version") {
    return answer(c, Answer::value(std::to_string(webkit_get_major_version()) + "." +
                                   std::to_string(webkit_get_minor_version()) + "." +
                                   std::to_string(webkit_get_micro_version())));
  }
  answer(c, Answer::fail("Command plugin:app|" + c.command + " not found"));
}

// --- dialogs -----------------------------------------------------------------------------------

struct DialogReply {
  // A copy of the call's `respond`, because the Ctx is gone long before the user closes the
  // dialog.
  std::function<void(Answer)> respond;
  // Makes the answer a list even when only one file was chosen.
  bool multiple = false;
  bool message = false;
};

// Ends a file dialog begun in `dialogs`: answers the page, then frees both the reply record and
// the dialog. Any response other than accepting, such as cancelling, answers null.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* reply = static_cast<DialogReply*>(data);
  Json out = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The list and the names in it belong to the caller. Each name is copied into the JSON before
    // it is freed, and the list itself goes last.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList* f = files; f; f = f->next) {
      paths.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    // With `multiple` the page gets a list such as ["/a", "/b"], otherwise the bare path "/a". An
    // accepted dialog without a file name leaves null.
    if (reply->multiple)
      out = paths;
    else if (!paths.empty())
      out = paths[0];
  }
  reply->respond(Answer::value(out));
  delete reply;
  // A native dialog is no widget that GTK owns: the reference from its creation has kept it alive
  // since `dialogs` returned, and is given up here.
  g_object_unref(dialog);
}

// True for the confirming button, false when the dialog is closed in another way, for instance
// with Escape. Answering comes before the delete because `respond` lives in the record.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* reply = static_cast<DialogReply*>(data);
  reply->respond(Answer::value(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
  delete reply;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void dialogs(Ctx& c) {
  GtkWindow* parent = GTK_WINDOW(c.caller.widget());
  if (c.command == "message") {
    std::string message = c.args.text("message");
    auto title = c.args.opt_text("title");
    auto kind = c.args.opt_text("kind");
    if (!c.args.ok()) return answer(c, c.args.failure());
    // A missing kind equals neither text, so it gives an information dialog, as an unknown kind
    // does.
    GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                          : kind == "warning" ? GTK_MESSAGE_WARNING
                                              : GTK_MESSAGE_INFO;
    // The page's text is passed as an argument of "%s" and not as the format itself, so "50% done"
    // is shown as written.
    GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                          message.c_str());
    if (title) gtk_window_set_title(GTK_WINDOW(d), title->c_str());
    // Owned by the response handler from here on, which deletes it. Nothing waits for the user:
    // the function returns with the dialog open, and the page's promise stays pending until the
    // handler answers.
    auto* reply = new DialogReply{c.respond, false, true};
    g_signal_connect(d, "response", G_CALLBACK(on_message_response), reply);
    gtk_widget_show(d);
    return;
  }
  if (c.command == "open" || c.command == "save") {
    bool save = c.command == "save";
    auto title = c.args.opt_text("title");
    auto default_path = c.args.opt_text("defaultPath");
    if (!c.args.ok()) return answer(c, c.args.failure());
    // Reads the payload directly and is lenient: a missing key, a value that is not a boolean or a
    // payload that is not an object all count as false and do not fail the command.
    auto flag = [&](const char* key) {
      auto it = c.payload.value.is_object() ? c.payload.value.find(key) : c.payload.value.end();
      return it != c.payload.value.end() && it->is_boolean() && it->get<bool>();
    };
    bool directory = flag("directory");
    bool multiple = !save && flag("multiple");
    // Saving takes precedence: with `save` the `directory` flag has no effect.
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* d = gtk_file_chooser_native_new(title ? title->c_str() : nullptr, parent,
                                                          action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
    // GTK does not ask before an existing file is chosen unless told to.
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(d), TRUE);
    if (default_path) {
      if (save)
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), default_path->c_str());
      else
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), default_path->c_str());
    }
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), multiple);
    auto* reply = new DialogReply{c.respond, multiple, false};
    g_signal_connect(d, "response", G_CALLBACK(on_dialog_response), reply);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
    return;
  }
  answer(c, Answer::fail("Command plugin:dialog|" + c.command + " not found"));
}

// --- shell ---------------------------------------------------------------------------------------

void shell(Ctx& c) {
  if (c.command == "open") {
    std::string path = c.args.text("path");
    if (!c.args.ok()) return answer(c, c.args.failure());
    if (!shell_open_allowed(c.app.config().shell_open_pattern, path))
      return answer(c, Answer::fail("Scoped shell IO error: the path is not allowed"));
    // Copied for the task, which may run after the Ctx has gone.
    auto respond = c.respond;
    // Starting the default application can take time and must not hold up the main thread. The
    // answer therefore comes from a pool thread, which `respond` allows.
    blocking_pool().post([path, respond] {
      auto r = platform::open_with_default_app(path);
      respond(r ? Answer::null() : Answer::fail(r.error()));
    });
    return;
  }
  // Running programs is the program's own business (run_command), never the page's.
  answer(c, Answer::fail("shell." + c.command + " not allowed"));
}

// --- notifications -------------------------------------------------------------------------------

void notifications(Ctx& c) {
  // Both permission questions have fixed answers. Whether a page may notify at all is decided
  // earlier, in run_builtin, by the added plugins and the permission list.
  if (c.command == "is_permission_granted") return answer(c, Answer::value(true));
  if (c.command == "request_permission") return answer(c, Answer::value("granted"));
  if (c.command == "notify") {
    std::string title = c.args.text("title");
    auto body = c.args.opt_text("body");
    if (!c.args.ok()) return answer(c, c.args.failure());
    // The arguments of the desktop's Notify call in their fixed order. 0 replaces no earlier
    // notification, the two null pointers make empty lists of actions and hints, and -1 leaves the
    // display time to the notification service.
    GVariant* params =
        g_variant_new("(susssasa{sv}i)", c.app.config().info.product_name.c_str(), 0u, "",
                      title.c_str(), body.value_or("").c_str(), nullptr, nullptr, -1);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
      // A new GVariant has a floating reference that the D-Bus call below would take over. Without
      // that call it has to be claimed and released here, or it would leak.
      g_variant_unref(g_variant_ref_sink(params));
      return answer(c, Answer::fail("no notification service"));
    }
    // No callback is given, so the service's reply is not looked at: the null answered below means
    // the message was handed to the connection, not that a notification appeared.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify", params, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    g_object_unref(bus);
    return answer(c, Answer::null());
  }
  answer(c, Answer::fail("Command plugin:notification|" + c.command + " not found"));
}

// --- paths ---------------------------------------------------------------------------------------

void paths(Ctx& c) {
  const std::string& op = c.command;
  if (op == "join" || op == "resolve") {
    auto parts = c.args.texts("paths");
    if (!c.args.ok()) return answer(c, c.args.failure());
    std::string p = joined(parts);
    // Only `resolve` makes the path absolute, with the working directory in front: in /home/u the
    // parts "a" and "../b" give /home/u/b, while `join` gives "b". Without parts `resolve` gives
    // the working directory and `join` gives ".".
    if (op == "resolve" && (p.empty() || p.front() != '/')) {
      gchar* cwd = g_get_current_dir();
      p = joined({cwd, p});
      g_free(cwd);
    }
    return answer(c, Answer::value(normalized(p)));
  }
  if (op == "resolve_directory") {
    std::string dir = c.args.text("directory");
    auto sub = c.args.opt_text("path");
    if (!c.args.ok()) return answer(c, c.args.failure());
    auto base = known_folder(dir);
    if (!base) return answer(c, Answer::fail("unknown path"));
    // Joined but not normalized: a ".." in the sub-path stays in the answer.
    return answer(c, Answer::value(sub ? joined({*base, *sub}) : *base));
  }
  std::string path = c.args.text("path");
  if (!c.args.ok()) return answer(c, c.args.failure());
  if (op == "is_absolute") return answer(c, Answer::value(!path.empty() && path.front() == '/'));
  if (op == "normalize") return answer(c, Answer::value(normalized(path)));
  // `basename`, `dirname` and `extname` ignore closing slashes, but a lone "/" is kept:
  // "/a/b.txt/" becomes "/a/b.txt", with the last slash at 2 and "b.txt" as its base.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t slash = trimmed.rfind('/');
  std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (op == "basename") {
    auto ext = c.args.opt_text("ext");
    // The name must be longer than the extension, so that something remains: "b.txt" without
    // ".txt" is "b", but a file called ".txt" keeps its name.
    if (ext && base.size() > ext->size() && base.ends_with(*ext))
      base.resize(base.size() - ext->size());
    return answer(c, Answer::value(base));
  }
  if (op == "dirname") {
    if (slash == std::string::npos) return answer(c, Answer::value("."));
    // For "/a" the slash is at 0 and the part before it would be empty, so the root is named
    // explicitly.
    return answer(c, Answer::value(slash == 0 ? "/" : trimmed.substr(0, slash)));
  }
  if (op == "extname") {
    size_t dot = base.rfind('.');
    // A dot at the start marks a hidden file and not an extension, so ".profile" has none.
    // Otherwise the last dot counts: "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return answer(c, Answer::fail("no extension"));
    return answer(c, Answer::value(base.substr(dot + 1)));
  }
  answer(c, Answer::fail("Command plugin:path|" + op + " not found"));
}

// `plugins()` is called once for each iterator, so it has to give the same container every time.
bool plugin_added(const GtkApp& app, Plugin p) {
  return std::find(app.plugins().begin(), app.plugins().end(), p) != app.plugins().end();
}

}  // namespace

// Answers a page's call of a built-in command, at once or later through `respond`. The order
// matters: the family must exist and its plugin be added, then the permission list must allow the
// command, and only then are the arguments looked at. The handlers use GTK directly, so this must
// run on the main thread.
void run_builtin(GtkApp& app, GtkWin& caller, const std::string& name, const Payload& payload,
                 std::function<void(Answer)> respond) {
  // "plugin:<family>|<command>"
  size_t bar = name.find('|');
  if (bar == std::string::npos) return respond(Answer::fail("Command " + name + " not found"));
  // 7 is the length of "plugin:", which the caller must have made sure of. In
  // "plugin:window|close" the bar is at 13, so the family is the 6 characters from 7 on.
  std::string family = name.substr(7, bar - 7);
  std::string command = name.substr(bar + 1);
  std::optional<Plugin> needs;
  if (family == "shell") needs = Plugin::Shell;
  if (family == "fs") needs = Plugin::Fs;
  if (family == "notification") needs = Plugin::Notification;
  if (family == "dialog") needs = Plugin::Dialog;
  // The first four families need no plugin. A family whose plugin was not added gets the same "not
  // found" as one that does not exist.
  bool known = family == "event" || family == "window" || family == "app" || family == "path" ||
               (needs && plugin_added(app, *needs));
  if (!known) return respond(Answer::fail("Command " + name + " not found"));
  // The key has the form of the entries in `allowed_builtins`, such as "window|close"; the
  // "plugin:" prefix is not part of it.
  if (!app.allows(family + "|" + command)) {
    VLOG_DEBUG(kTarget, "built-in command {} refused by the permission list", name);
    return respond(Answer::fail(family + "." + command + " not allowed"));
  }
  Args args(name, payload);
  Ctx c{app, caller, family, command, args, respond, payload};
  if (family == "event") return events(c);
  if (family == "window") return windows(c);
  if (family == "app") return application(c);
  if (family == "dialog") return dialogs(c);
  if (family == "shell") return shell(c);
  if (family == "notification") return notifications(c);
  if (family == "path") return paths(c);
  // The file-system plugin's scope is empty: no path is readable or writable from a page.
  auto path = args.opt_text("path");
  // Only the `fs` family gets this far. The path is read just to name it in the message, and a
  // missing one leaves that place empty.
  respond(Answer::fail("forbidden path: " + path.value_or("")));
}

}  // namespace velmaro::framework::gtk

// A stand-in notification service on the session bus the tests run under: it owns
// org.freedesktop.Notifications on a connection and main loop of its own, records every Notify,
// offers the capabilities a test asks for, fails or never answers Notify on request, and emits the
// service's signals. `Forger` is a second program on the bus sending look-alike signals.
#pragma once

#include <gio/gio.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/glib_loop.h"

namespace velmaro::test_util {

// Opens a private connection instead of the process-wide one that g_bus_get_sync shares, so each
// caller gets its own unique bus name and can close its connection without cutting off other code.
// Returns null if the address lookup or the connection fails.
inline GDBusConnection* open_session_bus() {
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  // The message-bus flag makes GDBus say Hello to the bus while connecting, and that is what gives
  // the connection a unique name.
  return g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// One Notify call as it arrived. The strings are copies, so a record stays usable after the D-Bus
// message it came from is freed.
struct NotifyRecord {
  std::string app_name;
  uint32_t replaces_id = 0;
  std::string app_icon, summary, body;
  std::vector<std::string> actions;
  std::map<std::string, std::string> hints;  // text hints; others as their printed form
  int32_t expire_timeout = 0;
  std::string sender;  // the caller's unique bus name
  uint32_t id = 0;     // what the fake answered; 0 when it did not
};

enum class NotifyMode { Answer, FailOnce, Fail, Hang };  // FailOnce: the next call only

// Bus calls are handled on thread_, while the test sets the mode, reads the records and emits
// signals from its own thread. Check ok() after construction: the methods that use bus_ need the
// connection to have been opened.
class FakeNotificationServer {
 public:
  explicit FakeNotificationServer(std::vector<std::string> capabilities)
      : capabilities_(std::move(capabilities)) {
    // The constructor waits on this promise, so loop_ and bus_ are already set when the test
    // thread first reads them, and the name request has been decided.
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
      GMainContext* ctx = g_main_context_new();
      // Must come before own_name(): GDBus delivers method calls to the context that is the thread
      // default when the object is registered. Without it, on_call would be queued for the global
      // default context and not for this loop.
      g_main_context_push_thread_default(ctx);
      loop_ = g_main_loop_new(ctx, FALSE);
      ready.set_value(own_name());
      g_main_loop_run(loop_);
      // The loop has stopped, so on_call can no longer add to held_. Answering the hung calls
      // here, while the connection is still open, ends their callers' wait with an error and
      // releases the invocations.
      for (auto* inv : held_)
        g_dbus_method_invocation_return_dbus_error(inv, "org.example.Gone", "the test ended");
      if (bus_) g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_clear_object(&bus_);
      while (g_main_context_pending(ctx)) g_main_context_iteration(ctx, FALSE);
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(ctx);
      g_main_context_unref(ctx);
    });
    ok_ = started.get();
  }
  ~FakeNotificationServer() {
    // The loop has to end first, or join() would wait forever. Joining in the destructor body
    // keeps every member alive until the thread has finished with it.
    test_util::quit_loop(loop_);
    thread_.join();
  }

  bool ok() const { return ok_; }
  void set_mode(NotifyMode mode) {
    std::lock_guard lock(mu_);
    mode_ = mode;
  }
  // Returns a copy made under the lock, so a test can walk through it while further Notify calls
  // arrive.
  std::vector<NotifyRecord> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::string unique_name() const { return g_dbus_connection_get_unique_name(bus_); }

  // The service's signals, to everyone or to one bus name.
  void action_invoked(uint32_t id, const std::string& key, const char* to = nullptr) {
    // The new variant is floating and the emit call takes it over, so nothing has to be freed
    // here. A null `to` broadcasts the signal.
    emit("ActionInvoked", g_variant_new("(us)", id, key.c_str()), to);
  }
  void replied(uint32_t id, const std::string& text) {
    emit("NotificationReplied", g_variant_new("(us)", id, text.c_str()), nullptr);
  }
  void closed(uint32_t id) { emit("NotificationClosed", g_variant_new("(uu)", id, 2u), nullptr); }

 private:
  void emit(const char* signal, GVariant* params, const char* to) {
    g_dbus_connection_emit_signal(bus_, to, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", signal, params, nullptr);
    // Emitting only queues the message; the flush returns once it has been written out to the bus.
    // It does not wait for receivers to handle it.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  // Runs on the service thread and holds mu_ for the whole call. A Notify is therefore recorded
  // before its answer goes out, and a caller that has its answer will find the record in calls().
  // Whatever is not one of the two queries is read as Notify, which holds because the registered
  // interface declares just these three methods.
  static void on_call(GDBusConnection*, const char* sender, const char*, const char*,
                      const char* method, GVariant* params, GDBusMethodInvocation* inv,
                      gpointer self_ptr) {
    auto* self = static_cast<FakeNotificationServer*>(self_ptr);
    std::lock_guard lock(self->mu_);
    if (g_str_equal(method, "GetCapabilities")) {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      for (const auto& c : self->capabilities_) g_variant_builder_add(&caps, "s", c.c_str());
      g_dbus_method_invocation_return_value(inv, g_variant_new("(as)", &caps));
      return;
    }
    if (g_str_equal(method, "GetServerInformation")) {
      g_dbus_method_invocation_return_value(inv,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
      return;
    }
    NotifyRecord r;
    r.sender = sender;
    const char *app_name, *icon, *summary, *body;
    GVariantIter *actions, *hints;
    // The & forms borrow strings from params, hence the copies below. The two iterators are
    // allocated by this call and must be freed.
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app_name, &r.replaces_id, &icon, &summary, &body,
                  &actions, &hints, &r.expire_timeout);
    r.app_name = app_name;
    r.app_icon = icon;
    r.summary = summary;
    r.body = body;
    const char* a;
    while (g_variant_iter_next(actions, "&s", &a)) r.actions.emplace_back(a);
    const char* key;
    GVariant* value;
    // Each step hands over a new reference to value, released at the end of the body, while key is
    // only borrowed. If a key is repeated, the last value stays.
    while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        r.hints[key] = g_variant_get_string(value, nullptr);
      } else {
        // TRUE adds type annotations where the text alone would be ambiguous: a byte hint of 1 is
        // stored as "byte 0x01", a boolean as "true".
        g_autofree char* printed = g_variant_print(value, TRUE);
        r.hints[key] = printed;
      }
      g_variant_unref(value);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    // The local copy decides this call even when FailOnce resets the member. After
    // set_mode(FailOnce), the first Notify is recorded with id 0 and gets the error; the next one
    // is answered normally.
    NotifyMode mode = self->mode_;
    if (mode == NotifyMode::FailOnce) self->mode_ = NotifyMode::Answer;
    // Counting up before use makes the first id 1, so 0 stays free to mean "not answered". Failed
    // and hung calls use up no id.
    if (mode == NotifyMode::Answer) r.id = ++self->next_id_;
    self->calls_.push_back(r);
    switch (mode) {
      case NotifyMode::Answer:
        g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", r.id));
        break;
      case NotifyMode::FailOnce:
      case NotifyMode::Fail:
        g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.Notifications.Error",
                                                   "no room for notifications");
        break;
      case NotifyMode::Hang:
        // No reply is sent, so the invocation stays open until the thread shuts down and answers
        // it.
        self->held_.push_back(inv);
        break;
    }
  }

  // Runs on the service thread before its loop starts. False means that connecting, registering
  // the object or getting the name failed, and it reaches the test through ok().
  bool own_name() {
    bus_ = open_session_bus();
    if (!bus_) return false;
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/></method>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that sees the name appear
    // already finds the object behind it.
    guint id =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so this one can go.
    g_dbus_node_info_unref(info);
    if (!id) return false;
    g_autoptr(GVariant) r = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* no queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    // Stays 0 if the request failed or timed out, which then counts as not owning the name.
    guint32 result = 0;
    if (r) g_variant_get(r, "(u)", &result);
    return result == 1;  // the primary owner
  }

  std::vector<std::string> capabilities_;
  std::thread thread_;
  // loop_ and bus_ are not guarded by mu_: they are set before the constructor returns and bus_ is
  // cleared only during shutdown.
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  bool ok_ = false;
  // Guards mode_, next_id_ and calls_ between the test thread and the service thread.
  std::mutex mu_;
  NotifyMode mode_ = NotifyMode::Answer;
  uint32_t next_id_ = 0;
  std::vector<NotifyRecord> calls_;
  std::vector<GDBusMethodInvocation*> held_;
};

// Another program on the same bus: it sends the service's signals under its own name.
class Forger {
 public:
  // Having its own connection gives it a unique name different from the fake service's, so a
  // receiver can tell the two apart by sender.
  Forger() : bus_(open_session_bus()) {}
  ~Forger() {
    if (bus_) g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_clear_object(&bus_);
  }
  bool ok() const { return bus_ != nullptr; }
  // To everyone, and straight to `to`; returns once the bus has routed both.
  void forge(const char* signal, GVariant* params, const std::string& to) {
    // Takes real ownership of the floating variant. Otherwise the first emit would consume it and
    // the second would use freed memory.
    g_variant_ref_sink(params);
    for (const char* dest : {static_cast<const char*>(nullptr), to.c_str()})
      g_dbus_connection_emit_signal(bus_, dest, "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", signal, params, nullptr);
    g_variant_unref(params);
    // The bus handles one connection's messages in order: once it has answered this, it has
    // passed the signals on.
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (answer) g_variant_unref(answer);
  }

 private:
  GDBusConnection* bus_;
};

}  // namespace velmaro::test_util

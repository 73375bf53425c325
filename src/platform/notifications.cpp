/*
 * Talks to the desktop's notification service over a private session bus connection, with one
 * thread of its own that runs a GLib main loop. Callers' threads do the blocking work: holding
 * `mu`, they open the connection on demand, send the request and wait for the reply. The client's
 * thread starts the opening, manages the subscriptions and delivers signals; callers hand it such
 * jobs and wait until they have run. An accepted reply also tells which unique bus name answered,
 * and the subscriptions move to that name. A closed connection is replaced at the next call.
 */
#include "platform/notifications.h"

#include <gio/gio.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "common/text.h"

namespace velmaro::platform {
namespace {

// The bus name and the interface are the same text with different roles: the name is the
// destination of a call, the interface is part of the call and also filters signals.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// GIO's own words for a call that ran out of time, so every timeout reads the same.
constexpr const char* kTimeout = "Timeout was reached";

// Strips the prefix GIO puts before a remote error, changing `err` in place. The text is returned
// as a copy, so the caller still owns `err` and can free it afterwards.
std::string error_text(GError* err) {
  if (!err) return "unknown error";
  if (g_dbus_error_is_remote_error(err)) g_dbus_error_strip_remote_error(err);
  return err->message;
}

// Milliseconds left until `deadline`, rounded up; 0 when it has passed.
int remaining_ms(Deadline deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounding up keeps 0 for a deadline that has passed: 0.4 ms left gives 1, and 1.2 ms gives 2.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

// A connection being opened on the client's thread, waited for by the caller.
struct PendingConnect {
  // Guards the flags and results below. The caller and the completion callback each hold a
  // shared_ptr to this struct, so it outlives whichever of them finishes first.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;  // the caller gave up: a late connection is dropped
  GDBusConnection* connection = nullptr;
  std::string error;
  GCancellable* cancel = g_cancellable_new();
  ~PendingConnect() { g_object_unref(cancel); }
};

}  // namespace

struct NotificationClient::Impl {
  // Read on the client's thread without a lock, so it must not change once the thread runs.
  NotificationSignals signals;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;

  std::mutex mu;  // the fields below; taken by callers only, never on the client's thread
  GDBusConnection* connection = nullptr;
  std::string followed;  // the owner whose signals we take
  std::vector<guint> subscriptions;

  explicit Impl(NotificationSignals s) : signals(std::move(s)) {
    thread = std::thread([this] {
      // GDBus delivers async results and signals to the context that is the thread default where
      // the connect or subscribe was made. Without this push they would go to the global default
      // context, which this thread does not run.
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
      // Let queued work (late signals, a late connection) run out before the context goes.
      while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
      g_main_context_pop_thread_default(context);
    });
  }

  // The order matters. Subscriptions hold a bare `this`, so they go first, while the loop can
  // still run the job. That job also proves the loop has started; a quit sent before
  // g_main_loop_run would be lost. After the join, the client's thread can no longer touch the
  // connection.
  ~Impl() {
    {
      std::lock_guard lock(mu);
      on_thread([this] { unsubscribe(); });
    }
    g_main_loop_quit(loop);
    thread.join();
    if (connection) {
      g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Runs `fn` on the client's thread and waits for it; the thread never blocks, so this is short.
  void on_thread(std::function<void()> fn) {
    struct Job {
      std::function<void()> fn;
      std::promise<void> done;
    };
    auto* job = new Job{std::move(fn), {}};
    // Taken before the hand-over, because the client's thread deletes the job, possibly before
    // this thread gets to wait.
    auto finished = job->done.get_future();
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<Job*>(data);
          j->fn();
          j->done.set_value();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<Job*>(data); });
    finished.wait();
  }

  // On the client's thread.
  void unsubscribe() {
    // Signal handlers run on this same thread, so none is halfway through here. With no
    // subscriptions the loop is empty, and a null `connection` is never used.
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(connection, id);
    subscriptions.clear();
  }

  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* params, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (g_str_equal(signal, "NotificationClosed")) {
      // g_variant_get needs a value that matches its format, so the type is checked first. This
      // signal carries two numbers; the other two carry a number and a text.
      if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) return;
      guint32 id = 0, reason = 0;
      g_variant_get(params, "(uu)", &id, &reason);
      if (self->signals.closed) self->signals.closed(id);
      return;
    }
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const char* text = nullptr;
    // `&s` borrows the text from `params`; the handlers receive a std::string built from it for
    // the call.
    g_variant_get(params, "(u&s)", &id, &text);
    if (g_str_equal(signal, "ActionInvoked")) {
      if (self->signals.action_invoked) self->signals.action_invoked(id, text);
    } else if (g_str_equal(signal, "NotificationReplied")) {
      if (self->signals.replied) self->signals.replied(id, text);
    }
  }

  // Takes signals from `owner` only (a unique bus name), from now on. Under `mu`.
  void follow(const std::string& owner) {
    // Repeated replies from one owner change nothing. A new owner, as after a restart of the
    // service, gets three fresh subscriptions in place of the old ones.
    if (owner.empty() || owner == followed) return;
    followed = owner;
    on_thread([this, owner] {
      unsubscribe();
      for (const char* signal : {"ActionInvoked", "NotificationReplied", "NotificationClosed"})
        subscriptions.push_back(g_dbus_connection_signal_subscribe(
            connection, owner.c_str(), kInterface, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            on_signal, this, nullptr));
    });
  }

  // The open connection, opening it first when needed. Under `mu`.
  Expected<GDBusConnection*> connect(Deadline deadline) {
    if (connection && !g_dbus_connection_is_closed(connection)) return connection;
    if (connection) {  // the bus went away: start afresh
      // The subscriptions belong to the old connection, so they are removed before it is released.
      // Clearing `followed` makes the next reply subscribe again, even if the owner's name is the
      // same.
      on_thread([this] { unsubscribe(); });
      g_object_unref(connection);
      connection = nullptr;
      followed.clear();
    }
    GError* err = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!address) {
      std::string text = error_text(err);
      g_clear_error(&err);
      return failure(text);
    }
    auto pending = std::make_shared<PendingConnect>();
    // Returns once the opening has begun, not when it is done. GIO has its own copy of the address
    // by then, so it can be freed below.
    on_thread([address, pending] {
      g_dbus_connection_new_for_address(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, pending->cancel,
          [](GObject*, GAsyncResult* result, gpointer data) {
            // Declared before the lock and so destroyed after it: the mutex is unlocked before the
            // last reference can free it.
            std::unique_ptr<std::shared_ptr<PendingConnect>> hold(
                static_cast<std::shared_ptr<PendingConnect>*>(data));
            auto& p = **hold;
            GError* e = nullptr;
            GDBusConnection* c = g_dbus_connection_new_for_address_finish(result, &e);
            std::lock_guard lock(p.mu);
            if (p.abandoned) {
              if (c) g_object_unref(c);
            } else {
              p.connection = c;
              if (!c) p.error = error_text(e);
            }
            g_clear_error(&e);
            p.done = true;
            p.cv.notify_all();
          },
          new std::shared_ptr<PendingConnect>(pending));
    });
    g_free(address);
    std::unique_lock lock(pending->mu);
    if (!pending->cv.wait_until(lock, deadline, [&] { return pending->done; })) {
      // Set under the lock, so the callback finds either a caller who will take the connection or
      // an abandoned wait, in which case it releases the connection itself.
      pending->abandoned = true;
      g_cancellable_cancel(pending->cancel);
      return failure(kTimeout);
    }
    if (!pending->connection) return failure(pending->error);
    connection = pending->connection;
    return connection;
  }

  // Calls a method of the service; answers its reply body, of type `reply_type`.
  Expected<GVariant*> call(const char* method, GVariant* params, const char* reply_type,
                           Deadline deadline) {
    // g_variant_new returns a floating reference. Sinking it makes this function an owner, so each
    // early return has to release it; the message takes a reference of its own below.
    g_variant_ref_sink(params);
    std::lock_guard lock(mu);
    auto conn = connect(deadline);
    if (!conn) {
      g_variant_unref(params);
      return failure(conn.error());
    }
    // Measured after connecting, so that time counts too: of 1000 ms, an opening that took 300
    // leaves 700 for the reply.
    int timeout = remaining_ms(deadline);
    if (timeout == 0) {
      g_variant_unref(params);
      return failure(kTimeout);
    }
    GDBusMessage* message = g_dbus_message_new_method_call(kName, kPath, kInterface, method);
    g_dbus_message_set_body(message, params);
    g_variant_unref(params);
    GError* err = nullptr;
    GDBusMessage* reply = g_dbus_connection_send_message_with_reply_sync(
        *conn, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, timeout, nullptr, nullptr, &err);
    g_object_unref(message);
    // An error reply is still a message. Turning it into `err` and dropping it lets it share the
    // path of a call that got no reply.
    if (reply && g_dbus_message_to_gerror(reply, &err)) g_clear_object(&reply);
    if (!reply) {
      std::string text = error_text(err);
      g_clear_error(&err);
      return failure(text);
    }
    GVariant* body = g_dbus_message_get_body(reply);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE(reply_type))) {
      g_object_unref(reply);
      return failure(std::string("the notification service answered ") + method +
                     " with a reply of the wrong type");
    }
    // The bus fills in the sender as the unique name of the connection that answered, such as
    // ":1.42", not the well-known name that was called.
    const char* sender = g_dbus_message_get_sender(reply);
    follow(sender ? sender : "");
    // The body belongs to the message, so it needs its own reference before the message goes. The
    // caller must unref what it gets.
    g_variant_ref(body);
    g_object_unref(reply);
    return body;
  }
};

NotificationClient::NotificationClient(NotificationSignals signals)
    : impl_(std::make_unique<Impl>(std::move(signals))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
NotificationClient::~NotificationClient() = default;

Expected<std::vector<std::string>> NotificationClient::capabilities(Deadline deadline) {
  auto body = impl_->call("GetCapabilities", g_variant_new("()"), "(as)", deadline);
  if (!body) return failure(body.error());
  std::vector<std::string> out;
  GVariantIter* iter = nullptr;
  // This allocates an iterator that must be freed. The strings it yields are borrowed from the
  // body, so they are copied before the body is released.
  g_variant_get(*body, "(as)", &iter);
  const char* cap = nullptr;
  while (g_variant_iter_next(iter, "&s", &cap)) out.emplace_back(cap);
  g_variant_iter_free(iter);
  g_variant_unref(*body);
  return out;
}

Expected<Shown> NotificationClient::notify(const NotifyCall& call, Deadline deadline) {
  // D-Bus strings must be UTF-8 without NUL; anything else would be refused before sending.
  auto text = [](const std::string& s) { return lossy_utf8(s.substr(0, s.find('\0'))); };
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& a : call.actions) g_variant_builder_add(&actions, "s", text(a).c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [key, value] : call.hints)
    g_variant_builder_add(&hints, "{sv}", text(key).c_str(),
                          g_variant_new_string(text(value).c_str()));
  // The 0u asks for a new notification instead of replacing one. The temporary strings live until
  // this statement ends, and g_variant_new copies them; it also consumes both builders, so they
  // need no clearing.
  GVariant* params = g_variant_new("(susssasa{sv}i)", text(call.app_name).c_str(), 0u,
                                   text(call.app_icon).c_str(), text(call.summary).c_str(),
                                   text(call.body).c_str(), &actions, &hints, call.expire_timeout);
  auto body = impl_->call("Notify", params, "(u)", deadline);
  if (!body) return failure(body.error());
  Shown shown;
  g_variant_get(*body, "(u)", &shown.id);
  g_variant_unref(*body);
  std::lock_guard lock(impl_->mu);
  shown.owner = impl_->followed;
  return shown;
}

}  // namespace velmaro::platform

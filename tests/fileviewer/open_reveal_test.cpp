// Opening and revealing paths: the opener is a recording stub first on PATH; the file manager is a
// fake org.freedesktop.FileManager1 on the private session bus the test runs under.
#include "fileviewer/open_reveal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "common/glib_loop.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;
using namespace std::chrono_literals;

namespace {

// Records every ShowItems call it gets, on a connection and main loop of its own.
class FakeFileManager {
 public:
  // Returns once the thread has tried to take the bus name, so ok() is settled and a call can be
  // made at once.
  FakeFileManager() {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
      GMainContext* ctx = g_main_context_new();
      // Must come before own_name: GLib delivers method calls to the context that is the thread's
      // default when the object is registered. Without it they would go to the global context,
      // which this thread's loop does not run.
      g_main_context_push_thread_default(ctx);
      loop_ = g_main_loop_new(ctx, FALSE);
      ready.set_value(own_name());
      g_main_loop_run(loop_);
      // Closing the connection makes the bus release the name. bus_ is null when own_name failed
      // early, which g_clear_object accepts as well.
      if (bus_) g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_clear_object(&bus_);
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(ctx);
      g_main_context_unref(ctx);
    });
    // Waits for the thread, and also makes its write to loop_ visible here before the destructor
    // uses it.
    ok_ = started.get();
  }
  ~FakeFileManager() {
    test_util::quit_loop(loop_);
    // The thread uses members of this object until its loop ends, so it must be finished before
    // they are destroyed. Destroying a joinable std::thread would also end the process.
    thread_.join();
  }
  bool ok() const { return ok_; }
  // Hands out a copy made under the lock, because the handler appends on the other thread.
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  bool own_name() {
    g_autofree char* address =
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return false;
    // A connection of its own, not the shared one from g_bus_get, keeps the fake a separate peer
    // that can be closed without touching the code under test.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus_) return false;
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
        "</method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    // The lambda captures nothing so that it converts to a C function pointer; the object arrives
    // through the user data given at registration.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method,
           GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
          auto* fm = static_cast<FakeFileManager*>(self);
          g_autofree char* text = g_variant_print(params, FALSE);
          {
            std::lock_guard lock(fm->mu_);
            // Stored before the reply is sent, so a caller that waits for the reply finds its call
            // in calls().
            fm->calls_.push_back(std::string(method) + text);
          }
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    guint id =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface, so the parsed node can be
    // released whether or not it succeeded.
    g_dbus_node_info_unref(info);
    if (!id) return false;
    // The object is registered before the name is requested; the other way round a call could
    // arrive while nothing answers at the path.
    g_autoptr(GVariant) r = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* no queue */),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    return r != nullptr;
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  bool ok_ = false;
  std::mutex mu_;
  std::vector<std::string> calls_;
};

// A stand-in `xdg-open` first on PATH that writes its arguments, one per line, to a file.
class OpenReveal : public fvtest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    ::mkdir(path("bin").c_str(), 0755);
    ::mkdir(path("work").c_str(), 0755);
    // Quoting "$@" keeps each argument whole, so one with spaces stays one line. Output is
    // appended, and the exit code comes from STUB_STATUS, or 0 when that is not set.
    put("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                            path("argv") + "\"\nexit \"${STUB_STATUS:-0}\"\n");
    ::chmod(path("bin/xdg-open").c_str(), 0755);
    old_path_ = std::getenv("PATH");
    ::setenv("PATH", (path("bin") + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    ::unsetenv("STUB_STATUS");
    TempDir::TearDown();
  }
  // Deletes the record after reading it, so each check sees just the calls made since the last
  // one.
  std::string recorded() {
    std::string out = slurp(path("argv"));
    ::unlink(path("argv").c_str());
    return out;
  }
  std::string old_path_;
};

TEST_F(OpenReveal, TheOpenerGetsExactlyThePath) {
  // The name has a leading dash, spaces, quotes and a command substitution. If a shell expanded
  // it, touch would create a file p, which the stat calls below look for.
  std::string tricky = "-x $(touch p) \"q\".txt";
  put("work/" + tricky, "");
  ASSERT_TRUE(open_with_default_app(path("work/" + tricky)).ok());
  EXPECT_EQ(recorded(), path("work/" + tricky) + "\n");
  // A relative path starting with "-" is never an option to the opener.
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(::chdir(path("work").c_str()), 0);
  auto relative = open_with_default_app(tricky);
  // The test goes back to its old folder before checking the result, so a failed check does not
  // leave later tests in a deleted one.
  ASSERT_EQ(::chdir(cwd), 0);
  ASSERT_TRUE(relative.ok()) << relative.error();
  // The "./" in front keeps the meaning of the path but no longer starts with a dash.
  EXPECT_EQ(recorded(), "./" + tricky + "\n");
  struct stat st;
  EXPECT_NE(::stat(path("work/p").c_str(), &st), 0);
  EXPECT_NE(::stat(path("p").c_str(), &st), 0);

  EXPECT_EQ(open_with_default_app(path("none")).error(), "文件不存在: " + path("none"));
  ::setenv("STUB_STATUS", "4", 1);
  // The path exists, so the opener is run, and its exit code ends up in the message.
  EXPECT_EQ(open_with_default_app(path("work")).error(),
            "用默认程序打开 失败 " + path("work") + ": xdg-open failed: exit status: 4");
}

TEST_F(OpenReveal, AnOpenerThatKeepsRunningIsLeftToItself) {
  put("bin/xdg-open", "#!/bin/sh\nsleep 30\n");
  auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(open_with_default_app(path("work")).ok());
  // The script sleeps for 30 seconds, so returning within 25 proves that the call did not wait for
  // it to end.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 25s);
}

TEST_F(OpenReveal, RevealAsksTheFileManagerElseOpensTheFolder) {
  put("work/a b.txt", "");
  // No file manager on the bus yet: the folder is opened instead.
  ASSERT_TRUE(reveal_in_file_manager(path("work/a b.txt")).ok());
  // For a file the folder around it is opened; a folder given directly, as below, is opened
  // itself.
  EXPECT_EQ(recorded(), path("work") + "\n");
  ASSERT_TRUE(reveal_in_file_manager(path("work")).ok());
  EXPECT_EQ(recorded(), path("work") + "\n");
  EXPECT_EQ(reveal_in_file_manager(path("none")).error(), "路径不存在: " + path("none"));

  // Created only now, because the steps above need the bus name to be free.
  FakeFileManager fm;
  ASSERT_TRUE(fm.ok());
  ASSERT_TRUE(reveal_in_file_manager(path("work/a b.txt")).ok());
  // The path travels as a file URI with the space encoded as %20, in a list of one, followed by an
  // empty string.
  EXPECT_EQ(fm.calls(),
            std::vector<std::string>{"ShowItems(['file://" + path("work/a%20b.txt") + "'], '')"});
  // The opener must stay unused once the file manager has answered, or the folder would open
  // twice.
  EXPECT_EQ(recorded(), "");
}

}  // namespace

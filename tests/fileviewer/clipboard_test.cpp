// The clipboard's file lists through GTK on a real X server (Xvfb), with xclip as the other
// program, and through the in-memory stand-in.
#include "fileviewer/clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <future>
#include <thread>

#include "fileviewer/clipboard_gtk.h"
#include "platform/process.h"

using namespace velmaro;
using namespace velmaro::fileviewer;
using namespace std::chrono_literals;

namespace {

// GTK's main loop on a thread of its own, as the program's main thread runs it.
class GtkLoop {
 public:
  GtkLoop() {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([&ready] {
      bool ok = gtk_init_check(nullptr, nullptr);
      ready.set_value(ok);
      if (ok) gtk_main();
    });
    ok_ = started.get();
    if (!ok_) thread_.join();
  }
  ~GtkLoop() {
    if (!ok_) return;
    run([] { gtk_main_quit(); });
    thread_.join();
  }
  bool ok() const { return ok_; }
  static void run(std::function<void()> task) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

 private:
  std::thread thread_;
  bool ok_ = false;
};

GtkLoop& gtk_loop() {
  static GtkLoop loop;  // one per process: GTK cannot be set up twice
  return loop;
}

std::string xclip_out(const std::string& target) {
  platform::RunOptions o;
  o.spawn.argv = {"xclip", "-selection", "clipboard", "-o", "-t", target};
  o.timeout = 30s;
  auto r = platform::run(o);
  EXPECT_TRUE(r.ok());
  return r ? r->out : "";
}

// xclip owning the clipboard with one target, in the foreground so the test can stop it.
platform::Child xclip_serving(const std::string& target, const std::string& data) {
  platform::SpawnOptions o;
  o.argv = {"xclip", "-quiet", "-selection", "clipboard", "-i", "-t", target};
  o.pipe_stdin = true;
  o.pipe_stdout = false;
  o.pipe_stderr = false;
  auto c = platform::spawn(o);
  EXPECT_TRUE(c.ok());
  platform::write_all(c->in().get(), data);
  c->in().reset();
  // Serving once the selection answers with our data.
  for (int i = 0; i < 400 && xclip_out(target) != data; ++i) std::this_thread::sleep_for(25ms);
  return std::move(*c);
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_loop().ok()) GTEST_SKIP() << "no X display";
    backend_ = make_gtk_clipboard(GtkLoop::run);
  }
  std::shared_ptr<ClipboardBackend> backend_;
};

TEST_F(Clipboard, WrittenFilesReachOtherProgramsInBothForms) {
  std::vector<std::string> paths = {"/tmp/a b.txt", "/tmp/\xE4\xB8\xAD/c"};
  ASSERT_TRUE(clipboard_write_files(paths, *backend_).ok());
  EXPECT_EQ(xclip_out("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/%E4%B8%AD/c\r\n");
  EXPECT_EQ(xclip_out("x-special/gnome-copied-files"),
            "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/%E4%B8%AD/c");
  auto back = clipboard_read_files(*backend_);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, paths);

  // Nothing to write: refused, and the clipboard keeps what it held.
  EXPECT_EQ(clipboard_write_files({}, *backend_).error(), kClipboardNothingToWrite);
  EXPECT_EQ(xclip_out("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/%E4%B8%AD/c\r\n");
  // A path GLib cannot make a URI of is reported with its own text.
  EXPECT_EQ(clipboard_write_files({"relative"}, *backend_).error(),
            "写入系统剪贴板失败：The pathname “relative” is not an absolute path");
}

TEST_F(Clipboard, ReadsLocalFilesFromWhatOtherProgramsOffer) {
  struct Case {
    std::string target, data;
    std::vector<std::string> paths;
  } cases[] = {
      {"text/uri-list",
       "# comment\r\nfile:///tmp/a%20b\r\nhttp://x/\r\nfile://otherhost/x\r\n",
       {"/tmp/a b"}},
      {"x-special/gnome-copied-files",
       "cut\nfile:///srv/one\nfile:///srv/two",
       {"/srv/one", "/srv/two"}},
      {"UTF8_STRING", "just text", {}},
  };
  for (const auto& c : cases) {
    auto owner = xclip_serving(c.target, c.data);
    auto r = clipboard_read_files(*backend_);
    ASSERT_TRUE(r.ok()) << c.target << ": " << r.error();
    EXPECT_EQ(*r, c.paths) << c.target;
    owner.kill(SIGTERM);
    owner.wait();
  }
}

TEST_F(Clipboard, AnOwnerThatDoesNotAnswerReadsAsBusy) {
  auto owner = xclip_serving("text/uri-list", "file:///tmp/x\r\n");
  owner.kill(SIGSTOP);
  auto r = clipboard_read_files(*backend_);
  owner.kill(SIGCONT);
  owner.kill(SIGTERM);
  owner.wait();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kClipboardBusy);
}

TEST(MemoryClipboardTest, RoundTripsAndPrefersTheUriList) {
  MemoryClipboard mem;
  ASSERT_TRUE(clipboard_write_files({"/a b", "/c"}, mem).ok());
  EXPECT_EQ(*clipboard_read_files(mem), (std::vector<std::string>{"/a b", "/c"}));
  mem.offer({{"x-special/gnome-copied-files", "copy\nfile:///g"}});
  EXPECT_EQ(*clipboard_read_files(mem), std::vector<std::string>{"/g"});
  mem.offer({{"text/plain", "file:///p"}});
  EXPECT_TRUE(clipboard_read_files(mem)->empty());
}

}  // namespace

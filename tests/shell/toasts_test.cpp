// Desktop notifications against a stand-in notification service on the private session bus the
// suite runs under (dbus-run-session): what is sent, what comes back, and what may not.
#include "shell/toasts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_notifications.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "shell_test_util.h"

using namespace velmaro;
using namespace velmaro::test_util;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh home for the icon files, the settings store and the desktop entry.
class ToastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the template needs a buffer that can be written to.
    std::string templ = (fs::temp_directory_path() / "velmaro-toast-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
    ::setenv("LOCALAPPDATA", (dir / "local").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // A toast is sent while main is hidden, so hidden is the starting point; a case that wants
    // main in front changes it.
    set_main_shown(false);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void set_main_shown(bool shown) {
    auto main = shell.app.headless_window("main");
    std::lock_guard lock(main->mu);
    main->visible = shown;
  }
  bool main_shown() {
    auto main = shell.app.headless_window("main");
    std::lock_guard lock(main->mu);
    return main->visible;
  }

  // Pumps the main thread's work until `done` holds (or a generous limit passes).
  template <class Pred>
  bool until(Pred done) {
    // done is called between pumps and may collect events as it goes, so it has to stand being
    // called many times. The limit decides just how long a failing test takes; a passing one
    // returns as soon as done holds.
    auto limit = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      shell.app.pump(5);
    }
    return true;
  }

  fs::path dir;
  ShellFixture shell;
};

struct Signal {
  enum Kind { Action, Reply, Closed, ForgedAction, ForgedReply, OtherId } kind;
  std::string text;
};

struct Seen {
  std::string name;
  Json payload;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.name << " " << s.payload.dump();
}

// One row of the table. The defaults describe a toast that is shown and answered with true, so a
// row names just what differs. Designated initializers have to follow the order of these members,
// so moving a member means moving it in the rows as well.
struct ToastCase {
  const char* name;
  std::vector<std::string> capabilities = {"actions", "body", "inline-reply"};
  NotifyMode mode = NotifyMode::Answer;
  bool main_in_front = false;
  std::string args;
  // The answer: JSON text, or the rejection text when `rejected`.
  std::string answer = "true";
  // Chooses how answer is read: as JSON to compare with the result, or as the exact text of the
  // error.
  bool rejected = false;
  size_t notify_calls = 1;
  // The first Notify call.
  std::vector<std::string> actions;
  // Empty hints stand for the plain fallback form; the test then expects no icon either.
  std::map<std::string, std::string> hints = {{"desktop-entry", "com.quorvel.app"}};
  std::string body = "b";
  // Empty means that nothing may be printed, not that the output is unchecked.
  std::string stderr_has;
  // After the toast is shown.
  std::vector<Signal> signals;
  std::vector<Seen> events;
  bool main_up = false;
};

std::ostream& operator<<(std::ostream& os, const ToastCase& c) {
  return os << c.name;
}

// Actions are a flat list of key and caption pairs. The last key, default, stands for a click on
// the toast itself and has an empty caption.
const std::vector<std::string> kReplyButtons = {"action=reply", "回复",    "action=open",
                                                "查看",         "default", ""};
// Same form for a service with an inline box: the first key changes from action=reply to
// inline-reply, and the placeholder travels as a hint.
const std::vector<std::string> kInlineReply = {"inline-reply", "回复",    "action=open",
                                               "查看",         "default", ""};
const std::vector<std::string> kApproval = {"approval=allow", "允许",    "approval=deny",
                                            "拒绝",           "default", ""};
const std::map<std::string, std::string> kInlineHints = {
    {"desktop-entry", "com.quorvel.app"}, {"x-kde-reply-placeholder-text", "输入回复…"}};
const char* kReplyArgs = R"({"title":"t","body":"b","sessionId":"s1"})";
const char* kApprovalArgs = R"({"title":"t","body":"b","sessionId":"s1","approvalToken":"k1"})";

// The rows cover the choice of form, then the fallbacks, then which signals count. Trimming takes
// the wide blank U+3000 as well as ordinary blanks and newlines, so the padded reply is sent as
// "hi". An empty viewText is kept as an empty caption instead of the built-in one. A refused
// Notify leads to a second, plain call, but one that times out does not: the row for the hanging
// service keeps the default of one call.
const ToastCase kCases[] = {
    {.name = "main in front: no toast at all",
     .main_in_front = true,
     .args = kReplyArgs,
     .answer = "false",
     .notify_calls = 0},
    {.name = "plain toast without either id; a click on it does nothing",
     .args = R"({"title":"t","body":"b","replyText":"R"})",
     .signals = {{Signal::Action, "default"}}},
    {.name = "reply form with an inline box; a padded reply is sent trimmed",
     .args = kReplyArgs,
     .actions = kInlineReply,
     .hints = kInlineHints,
     .signals = {{Signal::Reply, " \u3000 hi  \n"}},
     .events = {{"notification-reply", {{"sessionId", "s1"}, {"text", "hi"}}}},
     .main_up = true},
    {.name = "reply form with the page's captions",
     .args = R"({"title":"t","body":"b","sessionId":"s1","replyText":"Reply","viewText":"",
                 "replyPlaceholder":"Type a reply…"})",
     .actions = {"inline-reply", "Reply", "action=open", "", "default", ""},
     .hints = {{"desktop-entry", "com.quorvel.app"},
               {"x-kde-reply-placeholder-text", "Type a reply…"}}},
    {.name = "a blank reply only brings the main window up",
     .args = kReplyArgs,
     .actions = kInlineReply,
     .hints = kInlineHints,
     .signals = {{Signal::Reply, "  \n\t"}},
     .main_up = true},
    {.name = "reply as buttons where the service has no inline box; the button shows main",
     .capabilities = {"actions"},
     .args = kReplyArgs,
     .actions = kReplyButtons,
     .signals = {{Signal::Action, "action=reply"}},
     .main_up = true},
    {.name = "approval form wins over the reply; allow answers and main stays hidden",
     .args = kApprovalArgs,
     .actions = kApproval,
     .signals = {{Signal::Action, "approval=allow"}},
     .events = {{"notification-approval", {{"token", "k1"}, {"approved", true}}}}},
    {.name = "deny with the page's captions",
     .args = R"({"title":"t","body":"b","approvalToken":"k1","allowText":"Allow",
                 "denyText":"Deny"})",
     .actions = {"approval=allow", "Allow", "approval=deny", "Deny", "default", ""},
     .signals = {{Signal::Action, "approval=deny"}},
     .events = {{"notification-approval", {{"token", "k1"}, {"approved", false}}}}},
    {.name = "a click on the approval toast itself brings main up",
     .args = kApprovalArgs,
     .actions = kApproval,
     .signals = {{Signal::Action, "default"}},
     .main_up = true},
    {.name = "the body is escaped where the service reads markup",
     .capabilities = {"actions", "body-markup"},
     .args = R"({"title":"a & <b>","body":"x & y < z > \"q\" 'a'"})",
     .body = "x &amp; y &lt; z &gt; &quot;q&quot; 'a'"},
    {.name = "and sent as it is where it does not",
     .capabilities = {"actions"},
     .args = R"({"title":"t","body":"x & y < z > \"q\" 'a'"})",
     .body = "x & y < z > \"q\" 'a'"},
    {.name = "a service without buttons: the plain fallback",
     .capabilities = {"body"},
     .args = kApprovalArgs,
     .notify_calls = 1,
     .hints = {},
     .stderr_has = "[notify] interactive toast failed: "},
    {.name = "Notify failing once: the plain fallback, without icon and hints",
     .mode = NotifyMode::FailOnce,
     .args = kReplyArgs,
     .notify_calls = 2,
     .actions = kInlineReply,
     .hints = kInlineHints,
     .stderr_has = "[notify] interactive toast failed: no room for notifications\n"},
    {.name = "everything failing",
     .mode = NotifyMode::Fail,
     .args = kReplyArgs,
     .answer = "发送桌面通知失败: no room for notifications",
     .rejected = true,
     .notify_calls = 2,
     .actions = kInlineReply,
     .hints = kInlineHints,
     .stderr_has = "[notify] interactive toast failed: no room for notifications\n"},
    {.name = "a plain toast failing falls back silently",
     .mode = NotifyMode::FailOnce,
     .args = R"({"title":"t","body":"b"})",
     .notify_calls = 2},
    {.name = "a service that never answers: the error once the time is up",
     .mode = NotifyMode::Hang,
     .args = kReplyArgs,
     .answer = "发送桌面通知失败: Timeout was reached",
     .rejected = true,
     .actions = kInlineReply,
     .hints = kInlineHints,
     .stderr_has = "[notify] interactive toast failed: Timeout was reached\n"},
    {.name = "signals of another program on the bus count for nothing",
     .args = kApprovalArgs,
     .actions = kApproval,
     .signals = {{Signal::ForgedAction, "approval=allow"},
                 {Signal::ForgedReply, "rm -rf"},
                 {Signal::ForgedAction, "default"}}},
    {.name = "ids the program did not create count for nothing",
     .args = kApprovalArgs,
     .actions = kApproval,
     .signals = {{Signal::OtherId, "approval=allow"}}},
    {.name = "a closed toast is forgotten",
     .args = kApprovalArgs,
     .actions = kApproval,
     .signals = {{Signal::Closed, ""}, {Signal::Action, "approval=allow"}}},
};

class ToastTable : public ToastTest, public ::testing::WithParamInterface<ToastCase> {};

// Shows one toast, compares the answer and the recorded Notify calls, then plays the case's
// signals and compares what reaches the pages and whether main came up.
TEST_P(ToastTable, SendsTheFormAndAnswersOnlyWhatItShould) {
  const ToastCase& c = GetParam();
  FakeNotificationServer fake(c.capabilities);
  ASSERT_TRUE(fake.ok());
  fake.set_mode(c.mode);
  set_main_shown(c.main_in_front);

  testing::internal::CaptureStderr();
  auto began = std::chrono::steady_clock::now();
  Answer a = shell.call("notify_when_main_hidden", c.args);
  auto took = std::chrono::steady_clock::now() - began;
  std::string err = testing::internal::GetCapturedStderr();

  if (c.rejected) {
    EXPECT_EQ(a.error, c.answer);
  } else {
    ASSERT_TRUE(a.ok()) << a.error;
    EXPECT_EQ(a.json, Json::parse(c.answer));
  }
  // Whatever the service does, the caller waits three seconds at most (plus a busy machine).
  EXPECT_LT(took, 8s);
  if (c.stderr_has.empty())
    EXPECT_EQ(err, "");
  else
    EXPECT_NE(err.find(c.stderr_has), std::string::npos) << err;

  auto calls = fake.calls();
  ASSERT_EQ(calls.size(), c.notify_calls);
  if (calls.empty()) {
    EXPECT_FALSE(fs::exists(dir / "local")) << "nothing is registered when no toast is needed";
    return;
  }
  const NotifyRecord& first = calls.front();
  EXPECT_EQ(first.app_name, "Velmaro");
  // The title goes out as given; in the markup case it stays "a & <b>" while the body is escaped.
  EXPECT_EQ(first.summary, Json::parse(c.args)["title"].get<std::string>());
  EXPECT_EQ(first.body, c.body);
  EXPECT_EQ(first.actions, c.actions);
  EXPECT_EQ(first.hints, c.hints);
  EXPECT_EQ(first.expire_timeout, -1);
  bool identity = !c.hints.empty();
  EXPECT_EQ(first.app_icon,
            identity ? (dir / "local/quorvel/notification-icon.png").string() : std::string());
  if (calls.size() == 2) {  // the fallback: title and body only
    EXPECT_EQ(calls[1].summary, first.summary);
    EXPECT_EQ(calls[1].body, first.body);
    EXPECT_EQ(calls[1].app_icon, "");
    EXPECT_TRUE(calls[1].actions.empty());
    EXPECT_TRUE(calls[1].hints.empty());
  }
  if (c.signals.empty()) return;

  // A second toast whose allow button leaves a trace: once that trace is there, everything sent
  // before it has been handled.
  ASSERT_TRUE(
      shell.call("notify_when_main_hidden", R"({"title":"s","body":"","approvalToken":"sentinel"})")
          .ok());
  // calls was copied before the second toast, so its last entry is the toast under test, or its
  // fallback; a new fake.calls() ends with the sentinel.
  uint32_t id = calls.back().id, sentinel = fake.calls().back().id;
  Forger forger;
  ASSERT_TRUE(forger.ok());
  for (const auto& s : c.signals) {
    switch (s.kind) {
      case Signal::Action:
        fake.action_invoked(id, s.text);
        break;
      case Signal::Reply:
        fake.replied(id, s.text);
        break;
      case Signal::Closed:
        fake.closed(id);
        break;
      case Signal::OtherId:
        fake.action_invoked(id + 100, s.text);
        break;
      case Signal::ForgedAction:
        // Real id, real signal name and the name of the program on the bus: what sets this signal
        // apart is who sent it.
        forger.forge("ActionInvoked", g_variant_new("(us)", id, s.text.c_str()), first.sender);
        break;
      case Signal::ForgedReply:
        forger.forge("NotificationReplied", g_variant_new("(us)", id, s.text.c_str()),
                     first.sender);
        break;
    }
  }
  fake.action_invoked(sentinel, "approval=allow");
  std::vector<Seen> seen;
  ASSERT_TRUE(until([&] {
    for (auto& e : shell.take_events())  // showing main is told to the pages; counted below
      if (e.name.starts_with("notification-")) seen.push_back({e.name, e.payload});
    return !seen.empty() && seen.back().payload.value("token", "") == "sentinel";
  }));
  // One more turn for work still queued, so that a main window brought up late is noticed before
  // its visibility is read.
  shell.app.pump(1);
  seen.pop_back();
  EXPECT_EQ(seen, c.events);
  EXPECT_EQ(main_shown(), c.main_up);
}

INSTANTIATE_TEST_SUITE_P(Toasts, ToastTable, ::testing::ValuesIn(kCases));

TEST_F(ToastTest, TheIdentityIsWrittenOncePerProgramRun) {
  FakeNotificationServer fake({"actions"});
  ASSERT_TRUE(fake.ok());
  ASSERT_TRUE(shell.call("notify_when_main_hidden", kReplyArgs).ok());

  // The icon: the committed file, six PNG images of 32, 16, 24, 48, 64 and 256 pixels.
  fs::path quorvel = dir / "local/quorvel";
  std::string ico = read_file(quorvel / "notification-icon.ico");
  EXPECT_EQ(ico, read_file(fs::path(VELMARO_SOURCE_DIR) / "icons/notification-icon.ico"));
  // The icon format is little-endian: bytes 00 01 read as 256. The casts to uint8_t keep bytes
  // from 0x80 up from turning negative and spilling into the upper bits.
  auto u16 = [&](size_t at) { return uint8_t(ico[at]) | uint8_t(ico[at + 1]) << 8; };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  // A 6-byte header and six entries of 16 bytes, 102 in all; the reads of header and entries below
  // index into them without further checks.
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(u16(2), 1);  // an icon, not a cursor
  ASSERT_EQ(u16(4), 6);
  std::vector<uint32_t> sizes;
  std::string largest;
  for (size_t i = 0; i < 6; ++i) {
    // Entry i starts at 6 + 16 * i. For i = 1 that is 22, with the image's length at 30 and its
    // position in the file at 34.
    size_t e = 6 + 16 * i, size = u32(e + 8), offset = u32(e + 12);
    ASSERT_LE(offset + size, ico.size());
    std::string png = ico.substr(offset, size);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // PNG numbers are big-endian. The width follows 8 signature bytes, 4 of chunk length and 4 of
    // chunk name, so it starts at 16.
    uint32_t width =
        uint8_t(png[16]) << 24 | uint8_t(png[17]) << 16 | uint8_t(png[18]) << 8 | uint8_t(png[19]);
    // One byte cannot hold 256, so the icon format writes 0 for it.
    EXPECT_EQ(uint8_t(ico[e]), width == 256 ? 0 : width);
    EXPECT_EQ(u16(e + 6), 32);  // bits per pixel
    sizes.push_back(width);
    if (width == 256) largest = png;
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{32, 16, 24, 48, 64, 256}));
  EXPECT_EQ(read_file(quorvel / "notification-icon.png"), largest);

  std::string key = "Software\\Classes\\AppUserModelId\\com.quorvel.app";
  EXPECT_EQ(platform::registry_get(key, "DisplayName"), "Velmaro");
  EXPECT_EQ(platform::registry_get(key, "IconUri"), (quorvel / "notification-icon.ico").string());

  char self[4096];
  // readlink adds no terminating NUL, so the returned length marks the end of the path.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // The file name matches the desktop-entry hint, which is how a service finds the entry.
  fs::path entry = dir / "data/applications/com.quorvel.app.desktop";
  EXPECT_EQ(read_file(entry), "[Desktop Entry]\nType=Application\nName=Velmaro\nExec=" +
                                  shell::desktop_exec_value(std::string(self, size_t(n))) +
                                  "\nIcon=" + (quorvel / "notification-icon.png").string() +
                                  "\nStartupWMClass=com.quorvel.app\n");

  // A second toast of the same run registers nothing again.
  fs::remove_all(dir / "local");
  fs::remove(entry);
  ASSERT_TRUE(shell.call("notify_when_main_hidden", kReplyArgs).ok());
  EXPECT_FALSE(fs::exists(dir / "local"));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(fake.calls().size(), 2u);
}

TEST_F(ToastTest, ARegistrationThatFailsStillShowsTheToast) {
  FakeNotificationServer fake({"actions"});
  ASSERT_TRUE(fake.ok());
  // Ordinary files in the way make creating the folders below them fail, whatever rights the test
  // runs with.
  std::ofstream(dir / "local") << "a file where the folder would go";
  std::ofstream(dir / "data") << "and here";
  Answer a = shell.call("notify_when_main_hidden", kReplyArgs);
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_EQ(a.json, true);
  // A single call shows that the first attempt went through and no fallback was needed; the icon
  // path is left empty.
  ASSERT_EQ(fake.calls().size(), 1u);
  EXPECT_EQ(fake.calls()[0].app_icon, "");
}

TEST_F(ToastTest, OnlyTheNewest256ToastsAreAnswered) {
  FakeNotificationServer fake({"actions", "inline-reply"});
  ASSERT_TRUE(fake.ok());
  // One more than the limit, so exactly the oldest toast, s1, is forgotten and s2 becomes the
  // oldest one still answered.
  for (int i = 1; i <= 257; ++i)
    ASSERT_TRUE(shell
                    .call("notify_when_main_hidden",
                          R"({"title":"t","body":"b","sessionId":"s)" + std::to_string(i) + "\"}")
                    .ok());
  auto calls = fake.calls();
  // The forgotten toast is answered first. If it still counted, its event would come ahead of the
  // second one's and the checks below would find s1.
  fake.replied(calls[0].id, "first");
  fake.replied(calls[1].id, "second");
  std::vector<test_util::Event> seen;
  ASSERT_TRUE(until([&] {
    for (auto& e : shell.take_events())
      if (e.name == "notification-reply") seen.push_back(e);
    return !seen.empty();
  }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].payload, (Json{{"sessionId", "s2"}, {"text", "second"}}));
}

TEST_F(ToastTest, TheHarnessCanCountMainAsHidden) {
  FakeNotificationServer fake({"actions"});
  ASSERT_TRUE(fake.ok());
  platform::RunOptions o;
  o.spawn.argv = {std::string(VELMARO_BINARY_DIR) + "/velmaro-call", "--main-hidden",
                  "notify_when_main_hidden", kReplyArgs};
  o.timeout = 60s;
  auto r = platform::run(o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out, "{\"call\":\"notify_when_main_hidden\",\"ok\":true}\n");
  ASSERT_EQ(fake.calls().size(), 1u);
  EXPECT_EQ(fake.calls()[0].actions, kReplyButtons);
}

TEST(DesktopEntry, ExecGivesTheLauncherExactlyTheProgram) {
  // Blanks, percent signs, quotes, backquotes, dollar signs, backslashes, a newline, a tab and
  // shell operators: each has a meaning in one of the layers undone below.
  for (std::string program :
       {"/opt/Velmaro/velmaro", "/home/a b/velmaro", "/x/100%/v%u", "/x/\"q\"/`id`/$HOME/a\\b",
        "/x/new\nline\ttab", "/x/it's;&|<>*?#()~"}) {
    std::string file = "[Desktop Entry]\nExec=" + shell::desktop_exec_value(program) + "\n";
    g_autoptr(GKeyFile) kf = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(kf, file.data(), file.size(), G_KEY_FILE_NONE, nullptr))
        << file;
    // First layer: reading the key undoes the key file's own backslash escapes.
    g_autofree char* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
    ASSERT_NE(exec, nullptr);
    // What a launcher does next: field codes ("%%" is a plain "%"), then the quoting.
    std::string expanded;
    // Second layer: "100%%" becomes "100%", the extra step skipping the second sign. A % followed
    // by anything else would be a field code the launcher fills in, so it fails the test.
    for (const char* p = exec; *p; ++p) {
      ASSERT_FALSE(*p == '%' && p[1] != '%') << "a field code in " << exec;
      expanded += *p;
      if (*p == '%') ++p;
    }
    int argc = 0;
    char** argv = nullptr;
    // Third layer: this splits and unquotes like a shell but expands no variables or commands, so
    // $HOME in a path has to survive as text.
    ASSERT_TRUE(g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) << expanded;
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(std::string(argv[0]), program);
    g_strfreev(argv);
  }
}

TEST(ToastText, EscapesMarkupButTheApostrophe) {
  // Text that is already escaped is escaped again: &amp; becomes &amp;amp;. The apostrophe stays
  // as it is.
  EXPECT_EQ(shell::escape_toast_xml("a&b<c>d\"e'f&amp;"), "a&amp;b&lt;c&gt;d&quot;e'f&amp;amp;");
}

}  // namespace

/*
 * Sends JSON through the dispatcher to the log commands and compares their answers with the text
 * that reaches desktop.log. The log is shared by the whole process, so an environment object
 * redirects it to a private folder before the first test, and the entries of all tests gather in
 * one file. For that reason the tests search for their own lines or compare the file before and
 * after a call, and do not expect a whole content. The last test also changes PATH and
 * LOCALAPPDATA and puts both back at its end.
 */
#include "shell/client_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "framework/headless.h"
#include "platform/process.h"
#include "shell/desktop_log.h"
#include "shell/dispatcher.h"

using namespace velmaro;
using namespace velmaro::shell;
namespace fs = std::filesystem;

namespace {

// Empty until the environment's SetUp has run, so nothing may build a path from it during static
// initialization. The process id keeps parallel runs apart.
fs::path g_base;

// The process-wide log follows LOCALAPPDATA; point it at a private folder before anything logs.
class LogFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    g_base = fs::temp_directory_path() / ("velmaro-client-log-" + std::to_string(::getpid()));
    fs::remove_all(g_base);
    ::setenv("LOCALAPPDATA", g_base.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(g_base); }
};
// Registering from an initializer happens before main, in time for RUN_ALL_TESTS to call SetUp
// ahead of every test. GoogleTest owns the object and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new LogFolder);

// A log that does not exist yet reads as an empty string, so a before-and-after comparison also
// works when nothing was written so far.
std::string log_text() {
  std::ifstream in(g_base / "Velmaro/logs/desktop.log", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The log commands run on the command thread; their answer is waited for.
Answer call(const std::string& name, const std::string& json) {
  framework::HeadlessApp app;
  // The callback shares ownership of the promise: `get()` may wake this thread and end the
  // function while `set_value` is still returning on the other thread.
  auto out = std::make_shared<std::promise<Answer>>();
  auto answer = out->get_future();
  // The text must be valid JSON, since the parse result is used unchecked. Wrong shapes and
  // repeated keys still get through to the command, which is what the rejection cases need.
  Request req{name, *Payload::parse(json), nullptr,
              [out](Answer a) { out->set_value(std::move(a)); }};
  EXPECT_TRUE(invoke_handler(app, std::move(req)));
  return answer.get();
}

}  // namespace

// An array entry is read as level, module, message. A missing or empty module becomes `frontend`,
// a missing message leaves the line empty after the brackets, and unknown keys are ignored. Levels
// are uppercased by Unicode rules, so `straße` grows to STRASSE, and short ones are padded to five
// columns.
TEST(ClientLog, EntriesInBothFormsAreWrittenUnfiltered) {
  auto a = call("write_client_log", R"({"entries": [
      {"level": "warn", "message": "no module"},
      {"level": "info", "module": "", "message": "empty module"},
      {"level": "debug", "module": "Chat"},
      ["error", "Arr", "from an array"],
      ["trace"],
      {"level": "stra\u00dfe", "module": "M", "message": "x", "extra": 1}]})");
  ASSERT_TRUE(a.ok()) << a.error;
  std::string text = log_text();
  for (auto want :
       {"  WARN [frontend] no module\n", "  INFO [frontend] empty module\n", " DEBUG [Chat] \n",
        " ERROR [Arr] from an array\n", " TRACE [frontend] \n", " STRASSE [M] x\n"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

TEST(ClientLog, LevelAndModuleCannotStartAForgedLine) {
  ASSERT_TRUE(
      call(
          "write_client_log",
          R"({"entries": [{"level": "info\n2026-01-01 00:00:00.000 ERROR", "module": "a\r\nb", "message": "m1\nm2"}]})")
          .ok());
  std::string text = log_text();
  // Line breaks in level and module come out as a backslash and a letter. The `n` stays small, so
  // uppercasing has to come before escaping. The message keeps its break, but the next line is
  // indented by four spaces and cannot pass for a new entry.
  EXPECT_NE(text.find(" INFO\\n2026-01-01 00:00:00.000 ERROR [a\\r\\nb] m1\n    m2\n"),
            std::string::npos)
      << text;
}

TEST(ClientLog, MalformedEntriesAreRejectedAndNothingIsWritten) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"level": "info", "message": "x"})",
       "invalid args `entries` for command `write_client_log`: command write_client_log missing "
       "required key entries"},
      {R"({"entries": {"level": "info"}})",
       "invalid args `entries` for command `write_client_log`: invalid type: map, expected a "
       "sequence"},
      {R"({"entries": [{"level": "info", "message": "ok"}, {"message": "no level"}]})",
       "invalid args `entries` for command `write_client_log`: missing field `level`"},
      {R"({"entries": [{"level": "info", "level": "warn"}]})",
       "invalid args `entries` for command `write_client_log`: duplicate field `level`"},
      {R"({"entries": [["info", "m", "x", "extra"]]})",
       "invalid args `entries` for command `write_client_log`: invalid length 4, expected 1 to 3 "
       "elements"},
      {R"({"entries": [{"level": 3}]})",
       "invalid args `entries` for command `write_client_log`: invalid type: integer `3`, "
       "expected a string"},
  };
  for (const Case& c : cases) {
    // In the third case the first entry is valid, yet the file must not change: the whole list is
    // checked before anything is written.
    std::string before = log_text();
    Answer a = call("write_client_log", c.json);
    EXPECT_EQ(a.error, c.error) << c.json;
    EXPECT_EQ(log_text(), before) << c.json;
  }
  EXPECT_TRUE(call("write_client_log", R"({"entries": []})").ok());
}

TEST(ClientLog, LogFolderCommands) {
  Answer dir = call("get_log_dir", "{}");
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir.json, (g_base / "Velmaro/logs").string());

  // The opener is a program on PATH; a stand-in records what it was asked to open.
  fs::path bin = g_base / "bin";
  fs::create_directories(bin);
  {
    // The inner block closes the script before it is run; Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream s(bin / "xdg-open");
    s << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (g_base / "opened").string() << "\"\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // Copied because the setenv below may invalidate the pointer getenv returned.
  std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  EXPECT_TRUE(call("open_log_dir", "{}").ok());
  // Reading the result straight away works only because the command waits for the opener to exit;
  // the error case below needs its exit status and stderr too.
  std::ifstream opened(g_base / "opened");
  std::string what((std::istreambuf_iterator<char>(opened)), {});
  EXPECT_EQ(what, (g_base / "Velmaro/logs").string());

  {
    // Rewriting the existing file keeps its mode, so it stays executable.
    std::ofstream s(bin / "xdg-open");
    s << "#!/bin/sh\necho 'no handler' >&2\nexit 4\n";
  }
  EXPECT_EQ(call("open_log_dir", "{}").error,
            "打开日志目录失败: xdg-open failed: exit status: 4: no handler");
  ::setenv("PATH", old_path.c_str(), 1);

  ::setenv("LOCALAPPDATA", "", 1);
  EXPECT_EQ(call("get_log_dir", "{}").error, "无法确定日志目录");
  EXPECT_EQ(call("open_log_dir", "{}").error, "无法确定日志目录");
  ::setenv("LOCALAPPDATA", g_base.c_str(), 1);
}

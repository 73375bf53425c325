#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>

#include "framework/headless.h"

using namespace velmaro;
using namespace velmaro::shell;

namespace {

// Calls a command through the dispatcher and waits for its answer; nullopt when not handled.
std::optional<Answer> invoke(framework::HeadlessApp& app, const std::string& name,
                             const std::string& json) {
  auto payload = Payload::parse(json);
  EXPECT_TRUE(payload.has_value());
  auto promise = std::make_shared<std::promise<Answer>>();
  auto fut = promise->get_future();
  Request req{name, std::move(*payload), app.get_window("main"),
              [promise](Answer a) { promise->set_value(std::move(a)); }};
  if (!invoke_handler(app, std::move(req))) return std::nullopt;
  while (fut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) app.pump(1);
  return fut.get();
}

}  // namespace

TEST(Dispatcher, TableHolds104UniqueCommandsWith23Asynchronous) {
  std::set<std::string_view> names, async;
  for (auto part : {shell_commands(), fileviewer_commands(), git_commands(), ts_commands(),
                    pty_commands(), gateway_commands(), engine_commands(), kline_commands()})
    for (const Command& c : part) {
      EXPECT_TRUE(names.insert(c.name).second) << c.name;
      if (c.mode != Mode::Sync) async.insert(c.name);
    }
  EXPECT_EQ(names.size(), 104u);
  EXPECT_EQ(command_count(), 104u);
  const std::set<std::string_view> want = {"open_fileviewer_window",
                                           "fv_read_binary",
                                           "fv_system_font_info",
                                           "fv_read_system_font",
                                           "fv_open_with_default_app",
                                           "fv_import_paths",
                                           "fv_clipboard_read_files",
                                           "fv_clipboard_write_files",
                                           "fv_pty_spawn",
                                           "fv_pty_write",
                                           "fv_pty_resize",
                                           "fv_pty_kill",
                                           "fv_pty_kill_all",
                                           "fv_pty_list",
                                           "run_installer",
                                           "uninstall_gateway",
                                           "check_bundled_gateway_update",
                                           "upgrade_bundled_gateway",
                                           "download_installer",
                                           "engine_start",
                                           "engine_chess_move",
                                           "engine_go_move",
                                           "engine_check_installed"};
  EXPECT_EQ(async, want);
  // The terminal commands must never queue behind long waits on the blocking pool's work.
  for (auto name : {"fv_pty_write", "fv_pty_resize", "fv_pty_spawn"})
    EXPECT_EQ(find_command(name)->mode, Mode::Async) << name;
  for (auto name : {"engine_start", "engine_chess_move", "engine_go_move", "download_installer",
                    "fv_clipboard_read_files", "fv_import_paths"})
    EXPECT_EQ(find_command(name)->mode, Mode::Blocking) << name;
}

TEST(Dispatcher, NamesMatchExactly) {
  framework::HeadlessApp app;
  for (auto name : {"Mkdir", "mkdir ", "fv_git_lo", "", "plugin:fs|read"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
    EXPECT_FALSE(invoke(app, name, "{}").has_value()) << name;
  }
  EXPECT_EQ(command_not_found("Mkdir"), "Command Mkdir not found");
}

TEST(Dispatcher, ArgumentRejections) {
  framework::HeadlessApp app;
  struct Case {
    const char* name;
    const char* json;
    const char* error;  // nullptr: the arguments were accepted
  };
  const Case cases[] = {
      {"mkdir", "{}",
       "invalid args `path` for command `mkdir`: command mkdir missing required key path"},
      {"mkdir", R"({"path": 5})",
       "invalid args `path` for command `mkdir`: invalid type: integer `5`, expected a string"},
      {"fv_git_diff", R"({"path": "x", "file": null})",
       "invalid args `staged` for command `fv_git_diff`: command fv_git_diff missing required key "
       "staged"},
      {"fv_git_diff", R"({"path": "x", "file": null, "staged": false})", nullptr},
      {"open_game_window", "{}", nullptr},
      {"mkdir", R"({"path": "/", "other": 1})", nullptr},
      {"fv_pty_resize", R"({"id": "1", "cols": 70000, "rows": 24})",
       "invalid args `cols` for command `fv_pty_resize`: invalid value: integer `70000`, expected "
       "u16"},
      {"fv_pty_resize", R"({"id": "1", "cols": 80, "rows": 1.5})",
       "invalid args `rows` for command `fv_pty_resize`: invalid type: floating point `1.5`, "
       "expected u16"},
      {"engine_chess_move", R"({"sessionId": "s", "moves": [], "movetimeMs": -1})",
       "invalid args `movetimeMs` for command `engine_chess_move`: invalid value: integer `-1`, "
       "expected u64"},
      {"kline_engine_decide", R"({"input": {"candles": [], "candles": []}})",
       "invalid args `input` for command `kline_engine_decide`: duplicate field `candles`"},
      {"fv_search_files",
       R"({"root": "r", "pattern": "p", "opts": {"regex": true, "regex": false}})",
       "invalid args `opts` for command `fv_search_files`: duplicate field `regex`"},
  };
  for (const Case& c : cases) {
    auto a = invoke(app, c.name, c.json);
    ASSERT_TRUE(a.has_value()) << c.name;
    if (c.error)
      EXPECT_EQ(a->error, c.error) << c.name << " " << c.json;
    else  // accepted: the handler ran (whatever it then answered)
      EXPECT_EQ(a->error.find("invalid args"), std::string::npos) << c.name << ": " << a->error;
  }
}

TEST(Dispatcher, SaveFileWithATextContentWritesNothing) {
  framework::HeadlessApp app;
  auto target = std::filesystem::temp_directory_path() / "velmaro-save-text";
  std::filesystem::remove(target);
  auto a =
      invoke(app, "save_file", R"({"path": ")" + target.string() + R"(", "content": "hello"})");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->error,
            "invalid args `content` for command `save_file`: invalid type: string \"hello\", "
            "expected a sequence");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Dispatcher, AsynchronousCommandsAnswerFromTheirTask) {
  framework::HeadlessApp app;
  auto a = invoke(app, "fv_pty_kill", "{}");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(
      a->error,
      "invalid args `id` for command `fv_pty_kill`: command fv_pty_kill missing required key id");
}

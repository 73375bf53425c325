// The command harness and the program binary, run as a user would run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/answer.h"
#include "harness/call_all.h"
#include "platform/process.h"

using namespace velmaro;
namespace fs = std::filesystem;

namespace {

// What one finished child left behind. A default-built value has empty texts and code 0, which is
// also what run_in returns when the run itself could not be made.
struct Ran {
  std::string out, err;
  int code;
};

// Runs argv to its end with input on standard input and returns what it printed. base takes the
// place of the local application data folder, so a test can look there for what the program wrote.
// filter travels as an optional: left out, QUORVEL_LOG is given no text.
Ran run_in(const fs::path& base, std::vector<std::string> argv, std::string input = {},
           std::optional<std::string> filter = std::nullopt) {
  platform::RunOptions o;
  o.spawn.argv = std::move(argv);
  o.spawn.env = {{"LOCALAPPDATA", base.string()}, {"QUORVEL_LOG", filter}};
  o.input = std::move(input);
  o.timeout = std::chrono::seconds(60);
  auto r = platform::run(o);
  // EXPECT, not ASSERT: the fatal form returns without a value, which a function returning Ran
  // cannot do. The failure is recorded and the caller still gets a value to compare.
  EXPECT_TRUE(r.ok());
  return r.ok() ? Ran{r->out, r->err, r->status.code} : Ran{};
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The name is fixed, so whatever an earlier run left there is removed first. Each test needs a
// name of its own: two tests sharing one would delete each other's files.
fs::path fresh(const char* name) {
  fs::path d = fs::temp_directory_path() / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

const std::string kCall = std::string(VELMARO_BINARY_DIR) + "/velmaro-call";

}  // namespace

// Covers both ways of passing calls: a name and its arguments on the command line, or "-" with one
// call per input line. Answers come back as one JSON line per call, in the order of the calls.
TEST(Harness, PrintsAnswersRejectionsAndUnknownNames) {
  fs::path base = fresh("velmaro-harness-1");
  auto r = run_in(base, {kCall, "mkdir", "{}"});
  EXPECT_EQ(
      r.out,
      "{\"call\":\"mkdir\",\"error\":\"invalid args `path` for command `mkdir`: command mkdir "
      "missing required key path\"}\n");
  // A rejected command is an ordinary answer, so the exit code stays 0; the rejection has to be
  // read from the output.
  EXPECT_EQ(r.code, 0);

  // Four cases in one run: names are matched with their case, so Mkdir is unknown; the calls after
  // the failed one still run; a command without a result answers null; and a line holding just a
  // name works like one with {}.
  r = run_in(base, {kCall, "-"},
             "Mkdir {}\nget_log_dir {}\nwrite_client_log {\"entries\":[]}\nget_log_dir\n");
  std::string dir = (base / "Velmaro/logs").string();
  EXPECT_EQ(r.out,
            "{\"call\":\"Mkdir\",\"error\":\"Command Mkdir not found\"}\n"
            "{\"call\":\"get_log_dir\",\"ok\":\"" +
                dir +
                "\"}\n"
                "{\"call\":\"write_client_log\",\"ok\":null}\n"
                "{\"call\":\"get_log_dir\",\"ok\":\"" +
                dir + "\"}\n");
}

TEST(Harness, ClientLogReachesTheDesktopLog) {
  fs::path base = fresh("velmaro-harness-2");
  auto r = run_in(base, {kCall, "write_client_log",
                         R"({"entries":[{"level":"warn","module":"Chat","message":"hi"}]})"});
  EXPECT_EQ(r.out, "{\"call\":\"write_client_log\",\"ok\":null}\n");
  std::string log = read_file(base / "Velmaro/logs/desktop.log");
  // The search starts at the blanks before the level, so whatever stands earlier on the line may
  // vary.
  EXPECT_NE(log.find("  WARN [Chat] hi\n"), std::string::npos) << log;
}

// Every command that hands a path to the system refuses one holding U+0000 in its own words:
// the system would read it only up to that character, so "<dir>/a\0/x" would reach it as the
// existing file "<dir>/a" (read, overwritten, deleted) and "<dir>/new\0/x" would make "new".
TEST(Harness, PathsHoldingNulAreRefusedByEveryCommandThatTakesOne) {
  fs::path base = fresh("velmaro-harness-nul");
  const std::string dir = base.string();
  fs::create_directories(base / "dir");
  std::ofstream(base / "a") << "A";
  // The length is passed because a constructor taking just the literal would stop at its first
  // character, the NUL. With 3 the text gains NUL, slash and x, so the part before the NUL is
  // still the existing file a.
  const std::string a = dir + "/a", file = a + std::string("\0/x", 3);
  const std::string folder = dir + "/dir" + std::string("\0/x", 3);
  const std::string made = dir + "/new" + std::string("\0/x", 3);
  const std::string inval = "Invalid argument (os error 22)";
  const Json opts = {
      {"regex", false}, {"caseSensitive", false}, {"wholeWord", false}, {"maxResults", 10}};
  auto fails = [](std::string text) { return Json{{"error", std::move(text)}}; };
  auto answers = [](Json v) { return Json{{"ok", std::move(v)}}; };
  auto invalid_args = [](const std::string& key, const std::string& cmd, const std::string& v) {
    return Json{{"error", "invalid args `" + key + "` for command `" + cmd +
                              "`: invalid value: string " + dump_json(Json(v)) +
                              ", expected a path without U+0000"}};
  };
  // The calls share one folder, so the table relies on each refusal leaving it as it was. Answers
  // differ by command: most report an error, fv_path_exists says false, fv_preview_disallow_root
  // answers null, and fv_import_paths with a good destination succeeds with 0 copied and the bad
  // source listed under failed.
  struct Case {
    std::string command;
    Json args, answer;
  } cases[] = {
      {"fv_read_dir", {{"path", folder}}, fails("目录不存在: " + folder)},
      {"fv_read_file", {{"path", file}}, fails("读取文件信息 失败 " + file + ": " + inval)},
      {"fv_read_binary", {{"path", file}}, fails("读取文件信息 失败 " + file + ": " + inval)},
      {"fv_write_file",
       {{"path", file}, {"content", "B"}, {"encoding", ""}},
       fails("读取文件信息 失败 " + file + ": " + inval)},
      {"fv_path_exists", {{"path", file}}, answers(false)},
      {"fv_create_file", {{"path", made}}, fails("创建文件 失败 " + made + ": " + inval)},
      {"fv_create_dir", {{"path", made}}, fails("创建目录 失败 " + made + ": " + inval)},
      {"fv_rename", {{"oldPath", file}, {"newPath", dir + "/b"}}, fails("源路径不存在: " + file)},
      {"fv_rename",
       {{"oldPath", a}, {"newPath", made}},
       fails("重命名失败 " + a + " -> " + made + ": " + inval)},
      {"fv_delete", {{"path", file}}, fails("路径不存在: " + file)},
      {"fv_reveal_in_explorer", {{"path", file}}, fails("路径不存在: " + file)},
      {"fv_open_with_default_app", {{"path", file}}, fails("文件不存在: " + file)},
      {"fv_import_paths",
       {{"destDir", folder}, {"paths", Json::array()}},
       fails("目标目录不存在: " + folder)},
      {"fv_import_paths",
       {{"destDir", dir + "/dir"}, {"paths", {file}}},
       answers({{"copied", 0},
                {"renamed", Json::array()},
                {"failed", {{{"path", file}, {"error", "源路径不存在"}}}}})},
      {"fv_clipboard_write_files",
       {{"paths", {file}}},
       fails("写入系统剪贴板失败：路径中含有 U+0000：" + file)},
      {"fv_search_files",
       {{"root", folder}, {"pattern", "A"}, {"opts", opts}},
       fails("搜索根目录不存在或不是目录: " + folder)},
      {"fv_search_files_by_name",
       {{"root", folder}, {"query", "a"}, {"maxResults", 10}},
       fails("搜索根目录不存在或不是目录: " + folder)},
      {"fv_replace_in_files",
       {{"root", folder}, {"search", "A"}, {"replace", "B"}, {"opts", opts}},
       fails("搜索根目录不存在或不是目录: " + folder)},
      {"fv_watch_start", {{"root", folder}}, fails("目录不存在: " + folder)},
      {"fv_preview_allow_root",
       {{"dir", folder}},
       fails("预览根目录无效: " + folder + " (" + inval + ")")},
      {"fv_preview_disallow_root", {{"dir", folder}}, answers(nullptr)},
      {"fv_preview_grant_file",
       {{"path", file}},
       fails("读取文件信息 失败 " + file + ": " + inval)},
      {"fv_git_status", {{"path", folder}}, fails("仓库路径中含有 U+0000：" + folder)},
      {"fv_git_stage",
       {{"path", dir}, {"files", {"a", std::string("a\0/x", 4)}}},
       fails("文件路径中含有 U+0000：" + std::string("a\0/x", 4))},
      {"fv_git_show_file",
       {{"path", dir}, {"rev", "HEAD"}, {"file", std::string("a\0/x", 4)}},
       fails("文件路径中含有 U+0000：" + std::string("a\0/x", 4))},
      // Names and the message reach git's command line, which cuts them short the same way.
      {"fv_git_branch_delete",
       {{"path", dir}, {"branch", std::string("main\0x", 6)}, {"force", true}},
       fails("分支名中含有 U+0000：" + std::string("main\0x", 6))},
      {"fv_git_commit",
       {{"path", dir}, {"message", std::string("m\0x", 3)}},
       fails("提交信息中含有 U+0000")},
      {"fv_ts_global_dts",
       {{"fromFile", file}},
       invalid_args("fromFile", "fv_ts_global_dts", file)},
      {"fv_pty_spawn",
       {{"cwd", folder}, {"cols", 80}, {"rows", 24}},
       fails("终端工作目录中含有 U+0000：" + folder)},
      {"mkdir", {{"path", made}}, fails("Failed to create directory: " + inval)},
      {"open_directory", {{"path", folder}}, fails("Failed to open directory: " + inval)},
      {"save_file", {{"path", file}, {"content", {66}}}, fails("Invalid path: " + inval)},
      {"run_command",
       {{"program", "cat"}, {"args", {file}}},
       fails("Failed to execute cat: " + inval)},
      {"execute_installer",
       {{"installerPath", file + ".exe"}},
       fails("Installer not found: " + file + ".exe")},
      {"run_installer", {{"path", file + ".exe"}}, fails("Installer not found: " + file + ".exe")},
      {"uninstall_gateway", {{"path", file}}, fails("指定的网关程序不存在: " + file)},
  };
  std::vector<std::string> lines;
  // JSON writes the NUL as an escape, so each call stays one line of plain text until the harness
  // parses it.
  for (const auto& c : cases) lines.push_back(c.command + " " + c.args.dump());
  // The program's own data goes to a sibling folder, which keeps it out of dir, whose emptiness is
  // checked at the end.
  auto out = harness::call_all(lines, {}, {{"LOCALAPPDATA", (base / "data").string()}});
  // Fatal, since the loop indexes cases by the number of answers.
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t i = 0; i < out.size(); ++i) {
    Json want = cases[i].answer;
    want["call"] = cases[i].command;
    EXPECT_EQ(Json::parse(out[i]), want) << cases[i].args.dump();
  }
  // The answers alone would not reveal a command that acted on the shortened path before refusing,
  // so the disk is checked too: a neither overwritten nor deleted, new not made, dir still empty.
  EXPECT_EQ(read_file(base / "a"), "A");
  EXPECT_FALSE(fs::exists(base / "new"));
  EXPECT_TRUE(fs::is_empty(base / "dir"));
}

// The browser tests' page bridge dispatches each line as it arrives, as the program dispatches a
// page's calls: while a synchronous command waits, asynchronous ones still answer. Here the
// waiting command ends only once an asynchronous import has put the file it waits for in place,
// so a bridge that answered one line at a time would never get there (and run out of time).
TEST(Harness, ServedAsynchronousCallsAnswerWhileASynchronousOneWaits) {
  fs::path base = fresh("velmaro-harness-serve");
  fs::create_directories(base / "in");
  std::ofstream(base / "flag") << "x";
  const std::string wait_for_flag =
      "while [ ! -e '" + (base / "in" / "flag").string() + "' ]; do sleep 0.05; done";
  platform::RunOptions o;
  o.spawn.argv = {kCall, "--serve"};
  o.spawn.env = {{"LOCALAPPDATA", base.string()}};
  // In this mode a number leads each line and returns as id in its answer. The waiting command
  // goes first so that it is already blocking when the import that frees it arrives.
  o.input =
      "1 run_command " + Json{{"program", "sh"}, {"args", {"-c", wait_for_flag}}}.dump() +
      "\n2 fv_pty_list {}\n3 fv_import_paths " +
      Json{{"destDir", (base / "in").string()}, {"paths", {(base / "flag").string()}}}.dump() +
      "\n";
  o.timeout = std::chrono::seconds(60);
  auto r = platform::run(o);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_FALSE(r->timed_out) << "the served calls did not all answer; so far:\n" << r->out;
  std::vector<std::string> lines;
  std::istringstream out(r->out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << r->out;
  // The shell loop ends after the import has put flag in place, so its answer has to be the last
  // line. Calls 2 and 3 may finish in either order and are searched for in the whole output.
  EXPECT_EQ(lines[2], R"({"id":1,"call":"run_command","ok":""})") << r->out;
  EXPECT_NE(r->out.find(R"({"id":2,"call":"fv_pty_list","ok":[]})"), std::string::npos) << r->out;
  EXPECT_NE(r->out.find(R"({"id":3,"call":"fv_import_paths","ok":{"copied":1)"), std::string::npos)
      << r->out;
}

// The program binary itself, which now runs the event loop, is tested under Xvfb in tests/desktop.

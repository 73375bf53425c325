// The file viewer's file commands through the dispatcher and through the command harness, as the
// page calls them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "fileviewer/read.h"
#include "fileviewer/watch.h"
#include "framework/headless.h"
#include "html_preview/html_preview.h"
#include "platform/process.h"
#include "shell/dispatcher.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::shell;

namespace {

// A command through the dispatcher, as the page of `app`'s main window calls it.
Answer call_on(framework::HeadlessApp& app, const std::string& name, const Json& args) {
  // Arguments go through their JSON text, so a command parses them as it would parse a message and
  // not as ready-made objects.
  auto payload = Payload::parse(args.dump());
  EXPECT_TRUE(payload.has_value());
  // Shared with the answer callback, so the promise lives as long as whoever holds the callback,
  // and the callback itself stays copyable.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto fut = promise->get_future();
  Request req{name, std::move(*payload), app.get_window("main"),
              [promise](Answer a) { promise->set_value(std::move(a)); }};
  EXPECT_TRUE(invoke_handler(app, std::move(req)));
  while (fut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) app.pump(1);
  // Reached only when the answer is in. The loop above waits 1 ms at a time and pumps the
  // application in between, because a command may need this thread's loop to deliver its answer
  // and a plain wait could then block forever. There is no time limit, so a command that never
  // answers hangs the test.
  return fut.get();
}

// Gives each test its own application next to its own temporary folder. Commands called this way
// run in the test's process, so their effects can be checked directly afterwards, unlike those
// sent through harness().
class Commands : public fvtest::TempDir {
 protected:
  Answer call(const std::string& name, const Json& args) { return call_on(app_, name, args); }

  framework::HeadlessApp app_;
};

const std::string kCall = VELMARO_BINARY_DIR "/velmaro-call";
const std::string kFixture = VELMARO_SOURCE_DIR "/tests/fileviewer/fixtures/gbk-sample.txt";

// Runs one command in a process of its own and returns the JSON object it prints, with the result
// under "ok", "error" or "bytes".
Json harness(const std::string& name, const Json& args) {
  platform::RunOptions o;
  o.spawn.argv = {kCall, name, args.dump()};
  o.timeout = std::chrono::seconds(60);
  auto r = platform::run(o);
  EXPECT_TRUE(r.ok());
  // EXPECT_TRUE doesn't leave the function, so this return is what keeps the next line from using
  // a failed run.
  if (!r.ok()) return nullptr;
  return Json::parse(r->out);
}

}  // namespace

TEST_F(Commands, ReadFileAnswersTheRecordThePageReads) {
  Answer a = call("fv_read_file", {{"path", put("a.txt", "\xEF\xBB\xBFhello")}});
  ASSERT_TRUE(a.ok()) << a.error;
  // The size counts the bytes on disk, not the text returned: 3 for the byte order mark and 5 for
  // "hello" make 8. The mark is left out of the content and shows only in the encoding label.
  EXPECT_EQ(a.json, (Json{{"content", "hello"},
                          {"encoding", "utf-8-bom"},
                          {"is_binary", false},
                          {"size", 8},
                          {"truncated", false},
                          {"readonly", false}}));
  // Checked separately because Json compares signed and unsigned numbers by value, so the
  // comparison above would accept either type.
  EXPECT_TRUE(a.json["size"].is_number_unsigned());

  // The content is plain text, so the empty encoding and the readonly flag must come from the .png
  // name.
  Answer bin = call("fv_read_file", {{"path", put("b.png", "text")}});
  ASSERT_TRUE(bin.ok());
  EXPECT_EQ(bin.json["encoding"], "");
  EXPECT_EQ(bin.json["readonly"], true);
}

TEST_F(Commands, ReadBinaryAnswersRawBytesFromTheBlockingPool) {
  EXPECT_EQ(find_command("fv_read_binary")->mode, Mode::Blocking);
  // The length is given because the first byte is a NUL, which would otherwise end the string at
  // once. 0xFF is never valid in UTF-8, so these bytes couldn't pass through a text answer
  // unchanged.
  Answer a = call("fv_read_binary", {{"path", put("a.bin", std::string("\x00\xFF\x80", 3))}});
  ASSERT_EQ(a.kind, Answer::Kind::Bytes);
  EXPECT_EQ(a.bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x80}));
  Answer missing = call("fv_read_binary", {{"path", path("none")}});
  EXPECT_EQ(missing.error,
            "读取文件信息 失败 " + path("none") + ": No such file or directory (os error 2)");
}

TEST_F(Commands, WriteFileAnswersNullAndArgumentsAreChecked) {
  // Nothing in this test creates the folder "dir" first.
  std::string p = path("dir/a.txt");
  Answer a = call("fv_write_file", {{"path", p}, {"content", "x"}, {"encoding", ""}});
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_TRUE(a.json.is_null());
  EXPECT_EQ(slurp(p), "x");

  Answer no_encoding = call("fv_write_file", {{"path", p}, {"content", "x"}});
  EXPECT_EQ(no_encoding.error,
            "invalid args `encoding` for command `fv_write_file`: command fv_write_file missing "
            "required key encoding");
  Answer bad_type = call("fv_write_file", {{"path", p}, {"content", 5}, {"encoding", "gbk"}});
  EXPECT_EQ(bad_type.error,
            "invalid args `content` for command `fv_write_file`: invalid type: integer `5`, "
            "expected a string");
  EXPECT_EQ(slurp(p), "x");
}

// The whole road through the harness: a GBK file read, its text saved back with its label,
// gives the same bytes.
TEST_F(Commands, HarnessGbkRoundTripIsByteIdentical) {
  Json read = harness("fv_read_file", {{"path", kFixture}});
  ASSERT_TRUE(read.contains("ok")) << read.dump();
  EXPECT_EQ(read["ok"]["encoding"], "gbk");

  std::string copy = path("copy.txt");
  Json wrote = harness(
      "fv_write_file",
      {{"path", copy}, {"content", read["ok"]["content"]}, {"encoding", read["ok"]["encoding"]}});
  // Comparing the whole object also shows that nothing besides the call's name and a null result
  // is printed.
  EXPECT_EQ(wrote, (Json{{"call", "fv_write_file"}, {"ok", nullptr}}));
  EXPECT_EQ(slurp(copy), slurp(kFixture));

  Json raw = harness("fv_read_binary", {{"path", kFixture}});
  // The harness prints a byte answer as a record, and its "length" is compared with the fixture's
  // size on disk.
  EXPECT_EQ(raw["bytes"]["length"], slurp(kFixture).size());
}

// The listing, import and clipboard answers as the page receives them, keys in their order, from
// one harness process (the clipboard is the harness's in-memory stand-in).
TEST_F(Commands, FileCommandsAnswerTheirRecordsInOrder) {
  put("a.txt", "1");
  ::mkdir(path("into").c_str(), 0755);
  // The harness reads one command per line: the name, a space, then the arguments as JSON. dump()
  // without an indent writes no line breaks, so each command stays on its line.
  std::string input;
  auto line = [&](const std::string& name, const Json& args) {
    input += name + " " + args.dump() + "\n";
  };
  line("fv_read_dir", {{"path", dir_}});
  // One path exists and one doesn't, so the same answer shows a copied file and a failure. The
  // copy goes into the subfolder and leaves the listing of the top folder at two entries.
  line("fv_import_paths", {{"destDir", path("into")}, {"paths", {path("a.txt"), path("zz")}}});
  // No file called "a b" exists here: the clipboard takes the path as it is given.
  line("fv_clipboard_write_files", {{"paths", {path("a b")}}});
  line("fv_clipboard_read_files", Json::object());
  line("fv_rename", {{"oldPath", path("a.txt")}});
  line("fv_watch_stop", Json::object());

  platform::RunOptions o;
  o.spawn.argv = {kCall, "-"};
  o.input = input;
  o.timeout = std::chrono::seconds(60);
  auto r = platform::run(o);
  ASSERT_TRUE(r.ok());
  // ordered_json keeps the keys as they were printed. The plain Json type sorts them, which would
  // hide a change of order.
  std::vector<nlohmann::ordered_json> lines;
  std::istringstream out(r->out);
  for (std::string l; std::getline(out, l);) lines.push_back(nlohmann::ordered_json::parse(l));
  // One answer line per command, so the indexes below follow the order in which the commands were
  // added.
  ASSERT_EQ(lines.size(), 6u) << r->out;

  auto keys = [](const nlohmann::ordered_json& j) {
    std::vector<std::string> k;
    for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
    return k;
  };
  const auto& entries = lines[0]["ok"];
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(keys(entries[0]),
            (std::vector<std::string>{"name", "path", "is_dir", "size", "modified", "ignored"}));
  // The folder comes first although "a.txt" sorts before "into" by name.
  EXPECT_EQ(entries[0]["name"], "into");
  EXPECT_EQ(entries[1]["path"], path("a.txt"));

  const auto& imported = lines[1]["ok"];
  EXPECT_EQ(keys(imported), (std::vector<std::string>{"copied", "renamed", "failed"}));
  EXPECT_EQ(imported["copied"], 1);
  EXPECT_EQ(keys(imported["failed"][0]), (std::vector<std::string>{"path", "error"}));
  EXPECT_EQ(imported["failed"][0]["error"], "源路径不存在");

  EXPECT_TRUE(lines[2]["ok"].is_null());
  EXPECT_EQ(lines[3]["ok"], nlohmann::ordered_json::array({path("a b")}));
  EXPECT_EQ(lines[4]["error"],
            "invalid args `newPath` for command `fv_rename`: command fv_rename missing required "
            "key newPath");
  EXPECT_TRUE(lines[5]["ok"].is_null());
}

// With --wait-ms, a touch in the watched root arrives as one "fv://fs-change" holding its path.
TEST_F(Commands, HarnessReportsATouchInTheWatchedRoot) {
  platform::SpawnOptions o;
  o.argv = {kCall, "--wait-ms", "1500", "-"};
  o.pipe_stdin = true;
  o.pipe_stderr = false;
  auto child = platform::spawn(o);
  ASSERT_TRUE(child.ok());
  std::string start = "fv_watch_start " + Json{{"root", dir_}}.dump() + "\n";
  ASSERT_TRUE(platform::write_all(child->in().get(), start));
  std::string out;
  char buf[4096];
  // The touch must wait for this answer, or the file could be created before the watch is running
  // and go unreported. A read may return part of a line or more than one, so everything is
  // collected in `out`.
  while (out.find('\n') == std::string::npos) {  // the start's answer
    ssize_t n = ::read(child->out().get(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    out.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(Json::parse(out.substr(0, out.find('\n'))),
            (Json{{"call", "fv_watch_start"}, {"ok", nullptr}}));
  put("touched.txt", "");
  // Closing the input tells the harness that no more commands are coming. The 1500 ms given by
  // --wait-ms then leave time for the change to be reported before it exits.
  child->in().reset();
  // Reads to the end of the output before waiting for the process, since a child blocked on a full
  // pipe would never exit.
  for (ssize_t n; (n = ::read(child->out().get(), buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  child->wait();
  std::vector<Json> events;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    Json j = Json::parse(l);
    // `out` still begins with the answer to the start command, which has no "event" key and is
    // skipped.
    if (j.contains("event")) events.push_back(j);
  }
  ASSERT_EQ(events.size(), 1u) << out;
  EXPECT_EQ(events[0]["event"], "fv://fs-change");
  EXPECT_EQ(events[0]["payload"], (Json{{"root", dir_}, {"paths", {path("touched.txt")}}}));
}

// The watcher started by the command reports through the application's link: a batch that falls
// due once the application has gone (the program ends while a build writes into the folder)
// reaches nothing.
TEST_F(Commands, AWatcherBatchDueAfterTheApplicationHasGoneReachesNothing) {
  // An application of the test's own, not the fixture's, because it has to be destroyed halfway
  // through.
  auto app = std::make_unique<framework::HeadlessApp>();
  std::atomic<int> batches{0};
  app->set_event_sink([&](std::string_view, std::string_view event, const Json&) {
    // The comparison adds 1 for a change event and 0 for any other.
    batches += event == "fv://fs-change";
  });
  ASSERT_TRUE(call_on(*app, "fv_watch_start", {{"root", dir_}}).ok());
  put("before.txt", "");
  // Pumps until the first batch arrives, for at most 20 seconds, so a watcher that stays silent
  // fails the next check instead of hanging.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       batches == 0 && std::chrono::steady_clock::now() < end;)
    app->pump(10);
  // Proves that the watcher does report while the application lives. Without this, the unchanged
  // count at the end could just mean that it never worked.
  ASSERT_EQ(batches, 1) << "the batch of before.txt";
  // The watcher is deliberately left running here: the change that follows has to fall due with
  // nothing left to receive it.
  app.reset();
  put("after.txt", "");
  // Room for the batch of after.txt to fall due (180 ms after the change).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Stopped by a direct call, as the application that could have taken the command is gone.
  fileviewer::watch_stop();
  EXPECT_EQ(batches, 1);
}

// Search and replace through the harness as the page calls them: the hits' keys in their order,
// the options' argument errors, the replace's counts, and a failing rg leaving the fallback
// warning in the desktop log while the built-in engine answers.
TEST_F(Commands, HarnessSearchReplaceAndTheFallbackWarning) {
  EXPECT_EQ(find_command("fv_search_files")->mode, Mode::CommandThread);
  EXPECT_EQ(find_command("fv_replace_in_files")->mode, Mode::CommandThread);
  ::mkdir(path("ws").c_str(), 0755);
  ::mkdir(path("bin").c_str(), 0755);
  put("ws/a.txt", "one foo\n");
  std::string rg =
      put("bin/rg", "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\necho 'rg: boom' >&2\nexit 2\n");
  ::chmod(rg.c_str(), 0755);
  // A null glob, a limit of 0 and an unknown key must all be accepted. The search below still
  // finds its hit, so 0 doesn't mean "no results".
  Json o = {{"regex", false},         {"caseSensitive", true}, {"wholeWord", false},
            {"includeGlob", nullptr}, {"maxResults", 0},       {"extra", "ignored"}};

  std::string input;
  auto line = [&](const std::string& name, const Json& args) {
    input += name + " " + args.dump() + "\n";
  };
  line("fv_search_files", {{"root", path("ws")}, {"pattern", "foo"}, {"opts", o}});
  // Each bad set of options is a copy of the good one with a single change, so its error can have
  // only one cause.
  Json missing = o;
  missing.erase("maxResults");
  line("fv_search_files", {{"root", path("ws")}, {"pattern", "foo"}, {"opts", missing}});
  Json wrong = o;
  wrong["wholeWord"] = "yes";
  line("fv_replace_in_files",
       {{"root", path("ws")}, {"search", "foo"}, {"replace", "x"}, {"opts", wrong}});
  line("fv_replace_in_files",
       {{"root", path("ws")}, {"search", "foo"}, {"replace", "bar"}, {"opts", o}});

  platform::RunOptions run;
  run.spawn.argv = {kCall, "-"};
  // The script's folder comes first in PATH, so it is found before an installed rg, while the
  // system folders stay reachable. LOCALAPPDATA moves the log into the temporary folder, where it
  // is read below.
  run.spawn.env = {{"PATH", path("bin") + ":/usr/bin:/bin"}, {"LOCALAPPDATA", path("data")}};
  run.input = input;
  run.timeout = std::chrono::seconds(60);
  auto r = platform::run(run);
  ASSERT_TRUE(r.ok());
  std::vector<nlohmann::ordered_json> lines;
  std::istringstream out(r->out);
  for (std::string l; std::getline(out, l);) lines.push_back(nlohmann::ordered_json::parse(l));
  ASSERT_EQ(lines.size(), 4u) << r->out;

  const auto& hit = lines[0]["ok"][0];
  std::vector<std::string> keys;
  for (auto it = hit.begin(); it != hit.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "line", "column", "line_text", "match_text"}));
  // Converted to the plain type to compare values only, as the order was checked just above.
  // Columns count from 1: in "one foo" the "f" is the fifth character.
  EXPECT_EQ(Json(hit), (Json{{"path", path("ws/a.txt")},
                             {"line", 1},
                             {"column", 5},
                             {"line_text", "one foo"},
                             {"match_text", "foo"}}));
  EXPECT_EQ(lines[1]["error"],
            "invalid args `opts` for command `fv_search_files`: missing field `maxResults`");
  EXPECT_EQ(lines[2]["error"],
            "invalid args `opts` for command `fv_replace_in_files`: invalid type: string \"yes\", "
            "expected a boolean");
  // Compared as text, which pins the key order along with the numbers.
  EXPECT_EQ(lines[3]["ok"].dump(), R"({"files_changed":1,"replacements":1})");
  EXPECT_EQ(slurp(path("ws/a.txt")), "one bar\n");

  std::string log = slurp(path("data/Velmaro/logs/desktop.log"));
  EXPECT_NE(log.find("quorvel_lib::fileviewer"), std::string::npos) << log;
  EXPECT_NE(log.find("ripgrep 搜索失败，回退内建实现: rg: boom"), std::string::npos) << log;
}

// Preview roots are the calling window's; the font commands run on the blocking pool and the
// harness finds the font the install script provides.
TEST_F(Commands, PreviewRootsAndTheSystemFont) {
  std::filesystem::create_directories(path("site"));
  EXPECT_TRUE(call("fv_preview_allow_root", {{"dir", path("site")}}).json.is_null());
  EXPECT_EQ(html_preview::preview_roots("main").size(), 1u);
  EXPECT_EQ(call("fv_preview_allow_root", {{"dir", path("x")}}).error,
            "预览根目录无效: " + path("x") + " (No such file or directory (os error 2))");
  // Empty braces make a null Json, not an empty object. It must still be answered as a missing
  // key.
  EXPECT_EQ(call("fv_preview_allow_root", {}).error,
            "invalid args `dir` for command `fv_preview_allow_root`: command "
            "fv_preview_allow_root missing required key dir");
  EXPECT_TRUE(call("fv_preview_disallow_root", {{"dir", path("site")}}).json.is_null());
  EXPECT_TRUE(html_preview::preview_roots("main").empty());

  // A file grant is the calling window's too.
  Answer grant = call("fv_preview_grant_file", {{"path", put("a.pdf", "%PDF")}});
  ASSERT_TRUE(grant.ok()) << grant.error;
  framework::SchemeRequest asked;
  // The request path is a "/" followed by the absolute path, and the token returned by the grant
  // goes in the query. The window has to be "main", the one that call() used for the grant.
  asked.path = "/" + path("a.pdf") + "?grant=" + grant.json.get<std::string>();
  asked.window = "main";
  EXPECT_EQ(html_preview::handle_fvasset_request(asked).status, 200);
  // A folder can't be granted. The expected text is taken from read_binary, so the two must fail
  // with the same message.
  EXPECT_EQ(call("fv_preview_grant_file", {{"path", path("site")}}).error,
            fileviewer::read_binary(path("site")).error());

  EXPECT_EQ(find_command("fv_system_font_info")->mode, Mode::Blocking);
  EXPECT_EQ(find_command("fv_read_system_font")->mode, Mode::Blocking);
  ::unsetenv("WINDIR");
  Json info = harness("fv_system_font_info", Json::object());
  EXPECT_EQ(info["ok"]["name"], "DroidSansFallbackFull.ttf") << info.dump();
  Answer bytes = call("fv_read_system_font", Json::object());
  ASSERT_EQ(bytes.kind, Answer::Kind::Bytes) << bytes.error;
  // The size comes from the harness process and the bytes from this one, so both must have picked
  // the same font.
  EXPECT_EQ(bytes.bytes.size(), info["ok"]["size"].get<size_t>());
}

// A path with a trailing "/" (or "/.") names the entry itself: the system would resolve
// "ws/link/" to the folder the link points to, outside the workspace, and a delete emptied it.
// Every file operation, each with its answer and what stays on disk.
TEST_F(Commands, TrailingSlashesNameTheEntryNeverWhatALinkPointsTo) {
  ::mkdir(path("out").c_str(), 0755);
  put("out/keep.txt", "keep");
  ::mkdir(path("ws").c_str(), 0755);
  ::mkdir(path("ws/sub").c_str(), 0755);
  put("ws/a.txt", "A");
  put("ws/sub/s.txt", "S");
  // One link for each operation that removes or renames it, because all cases run on the same tree
  // and an earlier one uses up its link.
  for (const char* name : {"ws/link", "ws/link2", "ws/link3"})
    ::symlink(path("out").c_str(), path(name).c_str());
  ::symlink(path("nowhere").c_str(), path("ws/dangling").c_str());
  // lstat looks at the link itself. With stat, a link to a folder would pass for the folder, and
  // the dangling one would seem not to exist.
  auto is_link = [&](const std::string& name) {
    struct stat st;
    return ::lstat(path(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };
  struct Case {
    std::string command;
    Json args;
    std::string error;              // "" for success
    // Called after the command has run, so it sees the state that the command left.
    std::function<bool()> on_disk;  // what the operation left
  } cases[] = {
      {"fv_delete", {{"path", path("ws/link/")}}, "", [&] { return !is_link("ws/link"); }},
      {"fv_delete", {{"path", path("ws/link2/.")}}, "", [&] { return !is_link("ws/link2"); }},
      // ".." cannot be removed once emptied: refused before anything goes.
      {"fv_delete",
       {{"path", path("ws/sub/..")}},
       "删除目录 失败 " + path("ws/sub/..") + ": Invalid argument (os error 22)",
       [&] { return slurp(path("ws/sub/s.txt")) == "S"; }},
      {"fv_rename",
       {{"oldPath", path("ws/link3/")}, {"newPath", path("ws/moved")}},
       "",
       [&] { return is_link("ws/moved") && !is_link("ws/link3"); }},
      {"fv_rename",
       {{"oldPath", path("ws/a.txt")}, {"newPath", path("ws/dangling/")}},
       "目标路径已存在: " + path("ws/dangling/"),
       [&] { return slurp(path("ws/a.txt")) == "A" && is_link("ws/dangling"); }},
      {"fv_create_dir",
       {{"path", path("ws/dangling/")}},
       "创建目录 失败 " + path("ws/dangling/") + ": File exists (os error 17)",
       [&] { return is_link("ws/dangling"); }},
      {"fv_create_file",
       {{"path", path("ws/new/b.txt/")}},
       "",
       [&] { return slurp(path("ws/new/b.txt")).empty(); }},
      {"fv_import_paths",
       {{"destDir", path("ws/sub/")}, {"paths", {path("out/keep.txt/")}}},
       "",
       [&] { return slurp(path("ws/sub/keep.txt")) == "keep"; }},
  };
  // The order of the cases matters: the import at the end needs ws/sub, which the refused delete
  // must have left in place.
  for (const auto& c : cases) {
    Answer a = call(c.command, c.args);
    EXPECT_EQ(a.error, c.error) << c.args.dump();
    // An import reports paths it couldn't copy inside its record and still succeeds, so an empty
    // error alone wouldn't show that the file was copied.
    if (c.command == "fv_import_paths") {
      EXPECT_EQ(a.json["copied"], 1) << a.json.dump();
    }
    EXPECT_TRUE(c.on_disk()) << c.args.dump();
    // Checked after every case, since this file lies behind the links and is the first thing lost
    // if one of them is followed. It also shows that the import copies and doesn't move.
    EXPECT_EQ(slurp(path("out/keep.txt")), "keep") << c.args.dump();
  }
}

// The six terminal commands and their events through the command harness, as the page calls them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "common/answer.h"
#include "common/base64.h"
#include "platform/process.h"

using namespace velmaro;
namespace fs = std::filesystem;

namespace {

const std::string kCall = std::string(VELMARO_BINARY_DIR) + "/velmaro-call";

// Feeds the command lines to one harness process and parses each output line, so answers and
// events come back mixed, in the order they were written. A run that could not start gives an
// empty list, and a line that isn't JSON throws and fails the test.
std::vector<Json> call_lines(const std::string& input, int wait_ms) {
  platform::RunOptions o;
  o.spawn.argv = {kCall, "--wait-ms", std::to_string(wait_ms), "-"};
  o.input = input;
  // Only a stop for a harness that hangs; the waits used by the tests are far shorter.
  o.timeout = std::chrono::seconds(60);
  auto r = platform::run(o);
  EXPECT_TRUE(r.ok());
  std::vector<Json> lines;
  if (!r.ok()) return lines;
  std::istringstream in(r->out);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

}  // namespace

TEST(PtyCommands, SpawnListOutputAndExitThroughTheHarness) {
  fs::path dir = fs::temp_directory_path() / "velmaro-pty-harness";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path shell = dir / "Greeter";
  // The one-second sleep keeps the session alive while the list command is answered. Exit code 3
  // can't be mistaken for a default of 0.
  std::ofstream(shell) << "#!/bin/sh\nprintf 'hello %s\\n' \"$TERM\"\nsleep 1\nexit 3\n";
  // The script is started by its path, so it needs the execute permission.
  fs::permissions(shell, fs::perms::owner_all);

  Json spawn = {{"cwd", dir.string()}, {"shell", shell.string()}, {"cols", 80}, {"rows", 24}};
  // The wait of 4 seconds has to outlast the script's sleep, or the exit event would not be seen.
  auto lines = call_lines("fv_pty_spawn " + spawn.dump() + "\nfv_pty_list {}\n", 4000);
  // Answers come in call order; events whenever the pump sends them.
  std::vector<Json> answers, events;
  for (const Json& l : lines) (l.contains("call") ? answers : events).push_back(l);
  ASSERT_EQ(answers.size(), 2u);
  // The process's first id ends in -0.
  std::string id = answers[0].value("ok", "");
  EXPECT_TRUE(std::regex_match(id, std::regex("pty-[0-9]+-0"))) << answers[0];
  EXPECT_EQ(answers[1].value("ok", Json()),
            Json::parse(R"([{"id":")" + id + R"(","shell":"Greeter"}])"))
      << answers[1];

  // Output may arrive in several pieces, so it is joined before it is compared. The flag checks
  // the order: no output event may follow the exit.
  std::string output;
  bool exited = false;
  for (const Json& e : events) {
    ASSERT_EQ(e["payload"]["id"], id) << e;
    if (e["event"] == "fv-pty-output") {
      EXPECT_FALSE(exited) << "output after the exit";
      auto bytes = base64_decode(e["payload"]["data"].get<std::string>());
      output.append(bytes->begin(), bytes->end());
    } else {
      EXPECT_EQ(e["event"], "fv-pty-exit");
      EXPECT_EQ(e["payload"]["code"], 3);
      exited = true;
    }
  }
  EXPECT_TRUE(exited);
  // The script prints a bare \n; the terminal turns it into \r\n.
  EXPECT_EQ(output, "hello xterm-256color\r\n");
}

TEST(PtyCommands, AnswersAndErrorTexts) {
  // None of these calls starts a terminal, so there are no events to wait for and each line is an
  // answer. An unknown id is an error for write, resize and take, but kill accepts it and answers
  // null. 65536 is one more than a u16 can hold.
  auto lines = call_lines(
      "fv_pty_write {\"id\":\"pty-1-1\",\"data\":\"ls\\r\"}\n"
      "fv_pty_resize {\"id\":\"pty-1-1\",\"cols\":1,\"rows\":0}\n"
      "fv_pty_kill {\"id\":\"pty-1-1\"}\n"
      "fv_pty_kill_all {}\n"
      "fv_pty_list {}\n"
      "fv_pty_spawn {\"cols\":65536,\"rows\":24}\n"
      "fv_pty_spawn {\"rows\":24}\n"
      "fv_pty_write {\"id\":\"pty-1-1\"}\n"
      "fv_pty_take {\"id\":\"pty-1-1\"}\n"
      "fv_pty_spawn {\"cols\":80,\"rows\":24,\"output\":\"base64\"}\n",
      0);
  std::vector<std::string> got;
  for (const Json& l : lines) got.push_back(l.dump());
  std::vector<std::string> want = {
      R"({"call":"fv_pty_write","error":"终端会话不存在：pty-1-1"})",
      R"({"call":"fv_pty_resize","error":"终端会话不存在：pty-1-1"})",
      R"({"call":"fv_pty_kill","ok":null})",
      R"({"call":"fv_pty_kill_all","ok":0})",
      R"({"call":"fv_pty_list","ok":[]})",
      R"({"call":"fv_pty_spawn","error":"invalid args `cols` for command `fv_pty_spawn`: invalid value: integer `65536`, expected u16"})",
      R"({"call":"fv_pty_spawn","error":"invalid args `cols` for command `fv_pty_spawn`: command fv_pty_spawn missing required key cols"})",
      R"({"call":"fv_pty_write","error":"invalid args `data` for command `fv_pty_write`: command fv_pty_write missing required key data"})",
      R"({"call":"fv_pty_take","error":"终端会话不存在：pty-1-1"})",
      R"({"call":"fv_pty_spawn","error":"未知的终端输出方式：base64"})",
  };
  EXPECT_EQ(got, want);
}

TEST(PtyCommands, KillAllAnswersTheCountAndEachSessionExitsWithoutCode) {
  // Each shell sits waiting for input, so all three are still alive when kill_all counts them.
  std::string spawn = "fv_pty_spawn {\"shell\":\"sh\",\"cols\":80,\"rows\":24}\n";
  auto lines = call_lines(spawn + spawn + spawn + "fv_pty_kill_all {}\nfv_pty_list {}\n", 1000);
  std::set<std::string> ids, exited;
  // Events have no "call" and answers no "event"; the empty default lets one loop test both kinds.
  for (const Json& l : lines) {
    if (l.value("call", "") == "fv_pty_spawn") ids.insert(l["ok"].get<std::string>());
    if (l.value("call", "") == "fv_pty_kill_all") {
      EXPECT_EQ(l["ok"], 3);
    }
    if (l.value("call", "") == "fv_pty_list") {
      EXPECT_EQ(l["ok"], Json::array());
    }
    if (l.value("event", "") == "fv-pty-exit") {
      // A killed shell has no exit code of its own, so the event carries null and not 0.
      EXPECT_TRUE(l["payload"]["code"].is_null()) << l;
      exited.insert(l["payload"]["id"].get<std::string>());
    }
  }
  EXPECT_EQ(ids.size(), 3u);
  // Equal sets mean that each spawned session reported its exit and that no exit came for an
  // unknown id.
  EXPECT_EQ(exited, ids);
}

// The harness ends (its input closed) while a terminal floods: the program does not stop its
// terminals, and their output must not reach the application after it has gone. It used to die
// in most runs, so it runs several times.
TEST(PtyCommands, EndingWhileATerminalFloodsExitsCleanly) {
  // The process id in the name keeps test runs at the same time from deleting each other's script.
  fs::path dir = fs::temp_directory_path() / ("velmaro-pty-flood-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path shell = dir / "flood";
  // exec replaces the shell, so the session's own process is the one that writes without end.
  std::ofstream(shell) << "#!/bin/sh\nexec yes\n";
  fs::permissions(shell, fs::perms::owner_all);
  Json spawn = {{"shell", shell.string()}, {"cols", 80}, {"rows", 24}};
  // On a busy machine the flood may not have begun within the wait of some runs; those still
  // must end cleanly, and at least one run must have ended during the flood.
  int flooded = 0;
  for (int run = 0; run < 6; ++run) {
    platform::RunOptions o;
    o.spawn.argv = {kCall, "--wait-ms", "300", "-"};
    o.input = "fv_pty_spawn " + spawn.dump() + "\n";
    o.timeout = std::chrono::seconds(60);
    auto r = platform::run(o);
    ASSERT_TRUE(r.ok());
    // A harness that died by a signal is no success either, and describe() then names the signal
    // beside its error output.
    EXPECT_TRUE(r->status.success()) << "run " << run << ": " << r->status.describe() << "\n"
                                     << r->err;
    if (r->out.find("\"event\":\"fv-pty-output\"") != std::string::npos) ++flooded;
  }
  // Without one run that had output, the clean endings would prove nothing about a flood.
  EXPECT_GT(flooded, 0);
  fs::remove_all(dir);
}

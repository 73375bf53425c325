// The command harness and the program binary, run as a user would run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/answer.h"
#include "platform/process.h"

using namespace velmaro;
namespace fs = std::filesystem;

namespace {

struct Ran {
  std::string out, err;
  int code;
};

Ran run_in(const fs::path& base, std::vector<std::string> argv, std::string input = {},
           std::optional<std::string> filter = std::nullopt) {
  platform::RunOptions o;
  o.spawn.argv = std::move(argv);
  o.spawn.env = {{"LOCALAPPDATA", base.string()}, {"QUORVEL_LOG", filter}};
  o.input = std::move(input);
  o.timeout = std::chrono::seconds(60);
  auto r = platform::run(o);
  EXPECT_TRUE(r.ok());
  return r.ok() ? Ran{r->out, r->err, r->status.code} : Ran{};
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path fresh(const char* name) {
  fs::path d = fs::temp_directory_path() / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

const std::string kCall = std::string(VELMARO_BINARY_DIR) + "/velmaro-call";

}  // namespace

TEST(Harness, PrintsAnswersRejectionsAndUnknownNames) {
  fs::path base = fresh("velmaro-harness-1");
  auto r = run_in(base, {kCall, "mkdir", "{}"});
  EXPECT_EQ(
      r.out,
      "{\"call\":\"mkdir\",\"error\":\"invalid args `path` for command `mkdir`: command mkdir "
      "missing required key path\"}\n");
  EXPECT_EQ(r.code, 0);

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
  EXPECT_NE(log.find("  WARN [Chat] hi\n"), std::string::npos) << log;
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
  EXPECT_EQ(lines[2], R"({"id":1,"call":"run_command","ok":""})") << r->out;
  EXPECT_NE(r->out.find(R"({"id":2,"call":"fv_pty_list","ok":[]})"), std::string::npos) << r->out;
  EXPECT_NE(r->out.find(R"({"id":3,"call":"fv_import_paths","ok":{"copied":1)"), std::string::npos)
      << r->out;
}

// The program binary itself, which now runs the event loop, is tested under Xvfb in tests/desktop.

// The command harness and the program binary, run as a user would run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

// The program binary itself, which now runs the event loop, is tested under Xvfb in tests/desktop.

// The engine commands through the command harness, as the page calls them: a first start that
// downloads and unpacks Stockfish from a loopback server, a move, the refusals, a stop.
#include <gtest/gtest.h>

#include <regex>

#include "engine_test_util.h"
#include "loopback_server.h"

using namespace velmaro;
using namespace velmaro::engine::testing;

namespace {

// Runs the velmaro-call program as a child process, feeds it one command per line and compares the
// JSON lines it prints. The loopback server has to be up before the child's environment is built,
// because its origin goes into ENGINE_DOWNLOAD_BASE_URL. The commands share one process, so later
// answers depend on the session that earlier ones started or stopped.
const std::string kCall = std::string(VELMARO_BINARY_DIR) + "/velmaro-call";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(EngineHarness, FirstStartInstallsThenPlaysAndStops) {
  TempHome home;
  // Random bytes do not compress, so the archive stays above 20000 bytes and cannot be taken for a
  // short error page.
  std::string archive =
      make_7z(home.root() / "pack",
              {{"Linux/stockfish", "#!/bin/sh\nexec " + std::string(kStockfish) + "\n"},
               {"Linux/noise.bin", random_bytes(20000, 7)}});
  std::string tool = read_file(k7zz);
  LoopbackServer server([&](const HttpRequest& req) {
    // The delay between chunks stretches the download so that progress is reported while it runs.
    if (req.path.ends_with("/7zr")) return HttpReply{200, tool, true, std::nullopt, 6, 60};
    if (req.path.ends_with("/stockfish.7z"))
      return HttpReply{200, archive, true, std::nullopt, 4, 80};
    return HttpReply{404, "missing"};
  });

  platform::RunOptions o;
  o.spawn.argv = {kCall, "-"};
  o.spawn.env = {{"LOCALAPPDATA", home.root().string()},
                 {"ENGINE_DOWNLOAD_BASE_URL", server.origin()},
                 {"QUORVEL_LOG", "error"}};
  // The doubled backslash leaves a JSON escape in the text, so the move with a line feed still
  // travels on one input line and becomes two lines only once parsed.
  o.input =
      "engine_check_installed {\"engineType\":\"stockfish\"}\n"
      "engine_start {\"sessionId\":\"stockfish-engine\",\"engineType\":\"stockfish\"}\n"
      "engine_check_installed {\"engineType\":\"stockfish\"}\n"
      "engine_chess_move "
      "{\"sessionId\":\"stockfish-engine\",\"moves\":[\"e2e4\"],\"movetimeMs\":100}\n"
      "engine_chess_move {\"sessionId\":\"stockfish-engine\",\"moves\":[\"e2e4\\nquit\"]}\n"
      "engine_start {\"sessionId\":\"x\",\"engineType\":\"chess\"}\n"
      "engine_stop {\"sessionId\":\"stockfish-engine\"}\n"
      "engine_chess_move {\"sessionId\":\"stockfish-engine\",\"moves\":[]}\n"
      "engine_go_move {\"sessionId\":\"go-engine\",\"color\":\"white\",\"moves\":[\"B Q16\"]}\n";
  o.timeout = std::chrono::seconds(120);
  auto r = platform::run(o);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->status.success()) << r->err;

  std::vector<std::string> calls, phases;
  for (const std::string& line : lines_of(r->out)) {
    auto j = Json::parse(line);
    if (j.contains("event")) {
      ASSERT_EQ(j["event"], "engine-download-progress");
      std::string p = j["payload"]["engine"].get<std::string>() + ":" +
                      j["payload"]["phase"].get<std::string>();
      // A download reports its progress many times; only a change of engine or phase is kept.
      if (phases.empty() || phases.back() != p) phases.push_back(p);
    } else {
      calls.push_back(line);
    }
  }
  // 7zr comes first because the Stockfish archive is tested and unpacked with it.
  EXPECT_EQ(phases, (std::vector<std::string>{"7zr:downloading", "7zr:verifying",
                                              "stockfish:downloading", "stockfish:verifying",
                                              "stockfish:extracting", "stockfish:done"}));
  // Nine commands went in, so nine answers must come out; the assertion also guards the indexing
  // below.
  ASSERT_EQ(calls.size(), 9u) << r->out;
  EXPECT_EQ(calls[0], R"({"call":"engine_check_installed","ok":false})");
  EXPECT_EQ(calls[1], R"({"call":"engine_start","ok":null})");
  EXPECT_EQ(calls[2], R"({"call":"engine_check_installed","ok":true})");
  EXPECT_TRUE(std::regex_match(
      calls[3], std::regex(R"(\{"call":"engine_chess_move","ok":"[a-h][1-8][a-h][1-8][qrbn]?"\})")))
      << calls[3];
  EXPECT_EQ(calls[4], R"({"call":"engine_chess_move","error":"无效的走法: e2e4\nquit"})");
  EXPECT_EQ(calls[5], R"({"call":"engine_start","error":"未知引擎类型: chess"})");
  EXPECT_EQ(calls[6], R"({"call":"engine_stop","ok":null})");
  // A stopped session gives the same error as one that never existed, which the next line asks
  // for.
  EXPECT_EQ(calls[7], R"({"call":"engine_chess_move","error":"引擎未启动"})");
  EXPECT_EQ(calls[8], R"({"call":"engine_go_move","error":"引擎未启动"})");
}

// Engine sessions and the UCI conversation, against Debian's stockfish and fairy-stockfish, and
// small scripts for the answers no real engine gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <future>
#include <regex>
#include <thread>

#include "engine/engine_manager.h"
#include "engine/protocols.h"
#include "engine_test_util.h"

using namespace velmaro;
using namespace velmaro::engine;
using namespace velmaro::engine::testing;

namespace {

const std::regex kChessMove("^[a-h][1-8][a-h][1-8][qrbn]?$");

fs::path stockfish_path(const TempHome& home) {
  return home.engines() / "stockfish/Linux/stockfish";
}

// A UCI engine in sh: the handshake, then `on_go` for every "go".
std::string fake_uci(const std::string& on_go, const std::string& before = "") {
  return before +
         "while read -r line; do\n"
         "  case \"$line\" in\n"
         "    uci) echo 'id name Fake'; echo uciok ;;\n"
         "    isready) echo readyok ;;\n"
         "    go*) " +
         on_go +
         " ;;\n"
         "    quit) exit 0 ;;\n"
         "  esac\n"
         "done\n";
}

bool thinking(EngineManager& m, const std::string& id) {
  std::lock_guard lock(m.thinking_mu);
  return m.thinking.count(id) > 0;
}

}  // namespace

TEST(Uci, StockfishStartsAnswersRefusesASecondSearchAndStops) {
  TempHome home;
  place_program(kStockfish, stockfish_path(home));
  EngineManager m;
  RecordingEvents events;

  ASSERT_TRUE(engine_start(m, events, "stockfish-engine", "stockfish").ok());
  EXPECT_TRUE(events.events().empty());  // found installed: no progress at all
  auto pid = session_pid(m, "stockfish-engine");
  ASSERT_TRUE(pid);

  auto move = engine_chess_move(m, "stockfish-engine", {"e2e4", "e7e5"}, 100);
  ASSERT_TRUE(move.ok()) << move.error();
  EXPECT_TRUE(std::regex_match(*move, kChessMove)) << *move;

  // A second search while one runs is refused and leaves the first alone.
  auto first = std::async(std::launch::async,
                          [&] { return engine_chess_move(m, "stockfish-engine", {}, 1500); });
  ASSERT_TRUE(eventually([&] { return thinking(m, "stockfish-engine"); }));
  auto second = engine_chess_move(m, "stockfish-engine", {"d2d4"}, 100);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "引擎正在思考中");
  auto first_move = first.get();
  ASSERT_TRUE(first_move.ok()) << first_move.error();
  EXPECT_TRUE(std::regex_match(*first_move, kChessMove)) << *first_move;
  EXPECT_FALSE(thinking(m, "stockfish-engine"));

  // A start of a live session, even for another kind, keeps the running engine.
  ASSERT_TRUE(engine_start(m, events, "stockfish-engine", "pikafish").ok());
  EXPECT_EQ(session_pid(m, "stockfish-engine"), pid);

  engine_stop(m, "stockfish-engine");
  EXPECT_TRUE(process_gone(*pid));
  auto after = engine_chess_move(m, "stockfish-engine", {}, 100);
  EXPECT_EQ(after.error(), "引擎未启动");
  engine_stop(m, "stockfish-engine");  // unknown id: nothing happens
}

TEST(Uci, MovesThatCouldCarryCommandsAreRefused) {
  TempHome home;
  place_program(kStockfish, stockfish_path(home));
  EngineManager m;
  RecordingEvents events;
  ASSERT_TRUE(engine_start(m, events, "s", "stockfish").ok());
  for (std::string bad : {"e2e4\nquit", "e2e4 quit", "h9g7", "e2e9", "e7e8k", "", "E2E4"}) {
    auto r = engine_chess_move(m, "s", {"e2e4", bad}, 100);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "无效的走法: " + bad);
  }
  EXPECT_FALSE(thinking(m, "s"));
  auto promo = engine_chess_move(
      m, "s", {"e2e4", "d7d5", "e4d5", "c7c6", "d5c6", "g8f6", "c6b7", "e7e6", "b7a8q"}, 100);
  EXPECT_TRUE(promo.ok()) << promo.error();
  engine_stop(m, "s");
}

TEST(Uci, ValidMoveTexts) {
  struct Case {
    const char* move;
    std::optional<EngineKind> kind;
    bool ok;
  } cases[] = {
      {"h2e2", EngineKind::Pikafish, true},   {"a0i9", EngineKind::Pikafish, true},
      {"e7e8q", EngineKind::Pikafish, false}, {"j0a1", EngineKind::Pikafish, false},
      {"e2e4", EngineKind::Stockfish, true},  {"e7e8n", EngineKind::Stockfish, true},
      {"h0g2", EngineKind::Stockfish, false}, {"i1i2", EngineKind::Stockfish, false},
      {"h0g2", std::nullopt, true},           {"e7e8q", std::nullopt, true},
      {"e2e4\r", std::nullopt, false},        {"0000", std::nullopt, false},
  };
  for (auto& c : cases) EXPECT_EQ(valid_uci_move(c.move, c.kind), c.ok) << c.move;
}

TEST(Uci, BestmoveLines) {
  EXPECT_EQ(parse_bestmove({"info depth 1", "bestmove e2e4 ponder e7e5"}), "e2e4");
  EXPECT_EQ(parse_bestmove({"bestmove (none)"}), "(none)");
  EXPECT_EQ(parse_bestmove({"info string bestmove later", "bestmove"}), std::nullopt);
  EXPECT_EQ(parse_bestmove({"bestmove\t0000"}), "0000");
}

// The answers of fake engines to "go": what the request answers. A search of any length waits
// for the answer: even one whose time limit, in the clock's units, would not fit in 64 bits.
TEST(Uci, FakeEngineAnswers) {
  struct Case {
    const char* name;
    std::string on_go;
    bool ok;
    std::string expected;
    uint64_t movetime_ms = 50;
  } cases[] = {
      {"ponder", "echo 'bestmove e2e4 ponder e7e5'", true, "e2e4"},
      {"none", "echo 'info depth 0 score mate 0'; echo 'bestmove (none)'", true, "(none)"},
      {"info only", "echo 'info string bestmove is coming'", false, "未找到 bestmove"},
      {"dies", "i=1; while [ $i -le 12 ]; do echo \"info depth $i\"; i=$((i+1)); done; exit 3",
       false,
       "引擎进程已退出 (退出码: 3). 最后输出:\n  info depth 3\n  info depth 4\n  info depth 5\n"
       "  info depth 6\n  info depth 7\n  info depth 8\n  info depth 9\n  info depth 10\n"
       "  info depth 11\n  info depth 12"},
      {"dies silently", "exit 0", false, "引擎进程已退出 (退出码: 0)"},
      {"late answer, long search", "sleep 0.5; echo 'bestmove d2d4'", true, "d2d4",
       9'300'000'000'000},
      {"late answer, longest search", "sleep 0.5; echo 'bestmove d2d4'", true, "d2d4", UINT64_MAX},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    write_script(stockfish_path(home), fake_uci(c.on_go));
    EngineManager m;
    RecordingEvents events;
    ASSERT_TRUE(engine_start(m, events, "fake", "stockfish").ok());
    auto r = engine_chess_move(m, "fake", {"e2e4"}, c.movetime_ms);
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(r.ok() ? *r : r.error(), c.expected);
    EXPECT_FALSE(thinking(m, "fake"));
    engine_stop(m, "fake");
  }
}

// An engine that never finds a move: the request times out and tells it to stop; a stop during
// the search ends the search with "引擎未启动".
TEST(Uci, SearchWithoutAnAnswer) {
  TempHome home;
  fs::path heard = home.root() / "heard";
  write_script(stockfish_path(home),
               "while read -r line; do\n"
               "  echo \"$line\" >> '" +
                   heard.string() +
                   "'\n"
                   "  case \"$line\" in uci) echo uciok ;; isready) echo readyok ;; esac\n"
                   "done\n");
  EngineManager m;
  m.limits.bestmove_floor_ms = 200;
  m.limits.bestmove_extra_ms = 0;
  RecordingEvents events;
  ASSERT_TRUE(engine_start(m, events, "slow", "stockfish").ok());
  EXPECT_EQ(engine_chess_move(m, "slow", {}, 50).error(), "等待引擎输出 'bestmove' 超时 (200ms)");
  EXPECT_TRUE(eventually([&] { return read_file(heard).ends_with("go movetime 50\nstop\n"); }))
      << read_file(heard);
  EXPECT_TRUE(read_file(heard).ends_with("isready\nposition startpos\ngo movetime 50\nstop\n"));

  m.limits.bestmove_floor_ms = 10000;
  auto search =
      std::async(std::launch::async, [&] { return engine_chess_move(m, "slow", {}, 50); });
  ASSERT_TRUE(eventually([&] { return thinking(m, "slow"); }));
  engine_stop(m, "slow");
  EXPECT_EQ(search.get().error(), "引擎未启动");
  EXPECT_FALSE(thinking(m, "slow"));
}

TEST(Uci, DeadEngineIsStartedAgain) {
  TempHome home;
  write_script(stockfish_path(home), fake_uci("exit 5"));
  EngineManager m;
  RecordingEvents events;
  ASSERT_TRUE(engine_start(m, events, "fake", "stockfish").ok());
  auto first = session_pid(m, "fake");
  auto r = engine_chess_move(m, "fake", {}, 50);
  EXPECT_EQ(r.error(), "引擎进程已退出 (退出码: 5)");
  // Writing to it fails as a value; the write does not take the program down.
  EXPECT_EQ(send_engine_line(m, "fake", "isready").error(),
            "发送命令失败: Broken pipe (os error 32)");
  ASSERT_TRUE(engine_start(m, events, "fake", "stockfish").ok());
  auto second = session_pid(m, "fake");
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  engine_stop(m, "fake");
}

TEST(Uci, UnknownEngineType) {
  TempHome home;
  EngineManager m;
  RecordingEvents events;
  for (std::string type : {"Stockfish", " stockfish", "gnuchess", ""}) {
    auto r = engine_start(m, events, "x", type);
    EXPECT_EQ(r.error(), "未知引擎类型: " + type);
  }
  EXPECT_TRUE(m.starting.empty());
}

// An engine that never says "uciok" and ignores both "quit" and the end of its input: the start
// fails with the time-out text, and the clean-up kills it after its grace period.
TEST(Uci, HungEngineTimesOutAndIsKilled) {
  TempHome home;
  fs::path pidfile = home.root() / "pid";
  write_script(stockfish_path(home), "trap '' TERM INT HUP\necho $$ > '" + pidfile.string() +
                                         "'\nwhile :; do sleep 1; done\n");
  EngineManager m;
  // Long enough for a loaded machine to start the script and let it write its pid.
  m.limits.uciok_ms = 2000;
  m.limits.stop_grace_ms = 200;
  RecordingEvents events;
  auto began = std::chrono::steady_clock::now();
  auto r = engine_start(m, events, "hung", "stockfish");
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(r.error(), "等待引擎输出 'uciok' 超时 (2000ms)");
  EXPECT_LT(took, std::chrono::seconds(15)) << "waited for the engine instead of the time-out";
  EXPECT_FALSE(session_pid(m, "hung"));
  pid_t pid = std::stoi(read_file(pidfile));
  EXPECT_TRUE(eventually([&] { return process_gone(pid); }, 20000));
}

TEST(Uci, HungEngineStopIsBounded) {
  TempHome home;
  write_script(stockfish_path(home), fake_uci("sleep 30", "trap '' TERM INT HUP\n"));
  EngineManager m;
  m.limits.stop_grace_ms = 300;
  RecordingEvents events;
  ASSERT_TRUE(engine_start(m, events, "busy", "stockfish").ok());
  auto pid = session_pid(m, "busy");
  // The engine is stuck in "sleep 30" and reads neither "quit" nor the end of its input.
  ASSERT_TRUE(send_engine_line(m, "busy", "go movetime 100").ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto began = std::chrono::steady_clock::now();
  engine_stop(m, "busy");
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10))
      << "waited for the engine instead of killing it";
  EXPECT_TRUE(process_gone(*pid));
}

TEST(Uci, ConcurrentStartsOfOneIdSpawnOneProcess) {
  TempHome home;
  fs::path starts = home.root() / "starts";
  write_script(stockfish_path(home), "echo start >> '" + starts.string() + "'\nsleep 0.3\n" +
                                         fake_uci("echo 'bestmove a2a3'"));
  EngineManager m;
  RecordingEvents events;
  auto a =
      std::async(std::launch::async, [&] { return engine_start(m, events, "one", "stockfish"); });
  auto b =
      std::async(std::launch::async, [&] { return engine_start(m, events, "one", "stockfish"); });
  EXPECT_TRUE(a.get().ok());
  EXPECT_TRUE(b.get().ok());
  EXPECT_EQ(read_file(starts), "start\n");
  EXPECT_EQ(engine_chess_move(m, "one", {}, 10).value(), "a2a3");
  engine_stop(m, "one");
}

// Pikafish runs in the folder above its executable when only that folder holds its network.
TEST(Uci, PikafishWorkingFolder) {
  struct Case {
    bool nnue_beside, nnue_above;
    bool runs_in_parent;
  } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nnue_beside << c.nnue_above);
    TempHome home;
    fs::path exe = home.engines() / "pikafish/Linux/pikafish-bmi2";
    write_script(exe, fake_uci("echo 'bestmove h2e2'"));
    if (c.nnue_beside) write_file(exe.parent_path() / "pikafish.nnue", "net");
    if (c.nnue_above) write_file(exe.parent_path().parent_path() / "pikafish.nnue", "net");
    EngineManager m;
    RecordingEvents events;
    ASSERT_TRUE(engine_start(m, events, "chess-engine", "pikafish").ok());
    auto pid = session_pid(m, "chess-engine");
    fs::path cwd = fs::read_symlink("/proc/" + std::to_string(*pid) + "/cwd");
    EXPECT_EQ(cwd, c.runs_in_parent ? exe.parent_path().parent_path() : exe.parent_path());
    engine_stop(m, "chess-engine");
  }
}

// Chinese chess with fairy-stockfish behind the Pikafish file name.
TEST(Uci, PikafishPlaysChineseChessMoves) {
  TempHome home;
  fs::path exe = home.engines() / "pikafish/Linux/pikafish-bmi2";
  // fairy-stockfish goes back to chess on every "uci", so the variant is chosen right after it.
  write_script(exe,
               "while IFS= read -r line; do printf '%s\\n' \"$line\"; [ \"$line\" = uci ] && "
               "echo 'setoption name UCI_Variant value xiangqi'; done | exec " +
                   std::string(kFairyStockfish) + "\n");
  EngineManager m;
  RecordingEvents events;
  ASSERT_TRUE(engine_start(m, events, "chess-engine", "pikafish").ok());
  auto pid = session_pid(m, "chess-engine");
  // After Red's cannon move Black answers, from its own side of the river (ranks 7 to 10). A
  // chess engine would have stopped at the move it cannot play and answered for White instead.
  auto move = engine_chess_move(m, "chess-engine", {"h3e3"}, 100);
  ASSERT_TRUE(move.ok()) << move.error();
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(*move, parts, std::regex("^[a-i](10|[1-9])[a-i](10|[1-9])$")))
      << *move;
  EXPECT_GE(std::stoi(parts[1]), 7) << *move;
  // Chess-only texts are refused for a Chinese-chess engine.
  EXPECT_EQ(engine_chess_move(m, "chess-engine", {"e7e8q"}, 100).error(), "无效的走法: e7e8q");
  engine_stop(m, "chess-engine");
  EXPECT_TRUE(process_gone(*pid));
}

TEST(Uci, MissingEngineWithNowhereToDownloadFails) {
  TempHome home;
  ::setenv("ENGINE_DOWNLOAD_BASE_URL", "ftp://127.0.0.1/", 1);
  EngineManager m;
  RecordingEvents events;
  auto r = engine_start(m, events, "s", "stockfish");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("下载地址不安全"), std::string::npos) << r.error();
  EXPECT_TRUE(m.starting.empty());
  EXPECT_TRUE(m.sessions.empty());
}

// An engine printing far more than anybody reads waits on its own output once the session holds
// its limit of unread lines; when a request finally reads, every line arrives, in order.
TEST(Uci, UnreadOutputWaitsInsteadOfFillingMemory) {
  TempHome home;
  fs::path finished = home.root() / "finished";
  constexpr int kLines = 20000;
  // After the handshake the engine floods on "flood", then says where it got to.
  write_script(stockfish_path(home),
               "while read -r line; do\n"
               "  case \"$line\" in\n"
               "    uci) echo uciok ;;\n"
               "    isready) echo readyok ;;\n"
               "    flood) i=0; while [ $i -lt " +
                   std::to_string(kLines) +
                   " ]; do echo \"info $i\"; i=$((i+1)); done; echo flood-end; touch '" +
                   finished.string() +
                   "' ;;\n"
                   "  esac\n"
                   "done\n");
  EngineManager m;
  RecordingEvents events;
  ASSERT_TRUE(engine_start(m, events, "loud", "stockfish").ok());
  ASSERT_TRUE(send_engine_line(m, "loud", "flood").ok());

  std::shared_ptr<LineChannel> channel;
  {
    std::lock_guard lock(m.sessions_mu);
    channel = m.sessions.at("loud")->channel;
  }
  auto unread = [&] {
    std::lock_guard lock(channel->mu);
    return channel->lines.size();
  };
  ASSERT_TRUE(eventually([&] { return unread() == kMaxUnreadLines; }, 20000)) << unread();
  // The pipe holds a few thousand more; the rest of the flood cannot be written until someone
  // reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(unread(), kMaxUnreadLines);
  EXPECT_FALSE(fs::exists(finished));

  auto lines = wait_for_engine_line(m, "loud", "flood-end", 30000);
  ASSERT_TRUE(lines.ok()) << lines.error();
  ASSERT_EQ(lines->size(), static_cast<size_t>(kLines + 1));
  for (int i = 0; i < kLines; i += 997) EXPECT_EQ((*lines)[i], "info " + std::to_string(i));
  EXPECT_TRUE(eventually([&] { return fs::exists(finished); }));
  engine_stop(m, "loud");
}

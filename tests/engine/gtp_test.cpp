// The GTP conversation, with GNU Go behind the KataGo file name (a wrapper that takes KataGo's
// arguments and runs "gnugo --mode gtp").
#include <gtest/gtest.h>

#include <regex>

#include "engine/engine_manager.h"
#include "engine/protocols.h"
#include "engine_test_util.h"

using namespace velmaro;
using namespace velmaro::engine;
using namespace velmaro::engine::testing;

namespace {

// Checks the Go engine's text handling and then its live sessions. Tables feed the helpers that
// rewrite the configuration and vet replies, colours and moves; after them, shell scripts under
// KataGo's file name are started and asked for moves. The session tests create their TempHome
// first, because it points LOCALAPPDATA at the private folder, and put program and model there
// before engine_start looks for them.
const std::string kFixtures = ENGINE_FIXTURES;

// The KataGo folder as an install leaves it, with GNU Go answering for KataGo.
fs::path install_fake_katago(const TempHome& home, bool with_model = true) {
  fs::path dir = home.engines() / "katago";
  // The wrapper writes its arguments one per line to args.txt beside itself, then execs GNU Go.
  // The exec keeps the process id, so the session's child is GNU Go itself and not a shell in
  // front of it.
  write_script(dir / "katago", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\nexec " +
                                   std::string(kGnuGo) + " --mode gtp --level 1\n");
  // GNU Go never opens this file, but the start refuses a folder that lacks it.
  if (with_model) write_file(dir / kKataGoModel, "not really a network");
  fs::copy_file(kFixtures + "/default_gtp.cfg", dir / "default_gtp.cfg");
  return dir;
}

}  // namespace

// A setting on a live line is replaced where it stands; a missing one is appended. In the sample,
// "# logSearchInfo = true" is only a comment, so the setting is added at the end, and
// maxVisits=100 stays with maxVisits = 600 added below it. When maxVisits comes twice, only the
// first line changes.
TEST(Gtp, ConfigRewrite) {
  const std::string six =
      "# ---- Quorvel override ----\nnumSearchThreads = 4\n"
      "# ---- Quorvel override ----\nmaxVisits = 600\n"
      "# ---- Quorvel override ----\nponderingEnabled = false\n"
      "# ---- Quorvel override ----\nlogDir = gtp_logs\n"
      "# ---- Quorvel override ----\nlogAllGTPCommunication = true\n"
      "# ---- Quorvel override ----\nlogSearchInfo = false\n";
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"empty", "", six},
      {"sample", read_file(kFixtures + "/default_gtp.cfg"),
       "# Sample KataGo GTP configuration (trimmed).\n"
       "logDir = gtp_logs\n"
       "logAllGTPCommunication = true\n"
       "# logSearchInfo = true\n"
       "rules = tromp-taylor\n"
       "\n"
       "numSearchThreads = 4\n"
       "maxVisits=100\n"
       "ponderingEnabled = false\n"
       "maxTime = 10\n"
       "# ---- Quorvel override ----\nmaxVisits = 600\n"
       "# ---- Quorvel override ----\nlogSearchInfo = false\n"},
      {"crlf, no final line feed", read_file(kFixtures + "/crlf_gtp.cfg") + "x = 1",
       "crlf = yes\nmaxVisits = 600\nx = 1\n"
       "# ---- Quorvel override ----\nnumSearchThreads = 4\n"
       "# ---- Quorvel override ----\nponderingEnabled = false\n"
       "# ---- Quorvel override ----\nlogDir = gtp_logs\n"
       "# ---- Quorvel override ----\nlogAllGTPCommunication = true\n"
       "# ---- Quorvel override ----\nlogSearchInfo = false\n"},
      {"first of two wins", "maxVisits 1\nmaxVisits 2\n",
       "maxVisits = 600\nmaxVisits 2\n"
       "# ---- Quorvel override ----\nnumSearchThreads = 4\n"
       "# ---- Quorvel override ----\nponderingEnabled = false\n"
       "# ---- Quorvel override ----\nlogDir = gtp_logs\n"
       "# ---- Quorvel override ----\nlogAllGTPCommunication = true\n"
       "# ---- Quorvel override ----\nlogSearchInfo = false\n"},
  };
  for (auto& c : cases) EXPECT_EQ(rewrite_gtp_config(c.in), c.out) << c.name;
}

// The id has to match as a whole number. For id 1, "?1 illegal move" counts, since a refusal is an
// answer too, while "=12" belongs to another request and "= Q16" carries no id.
TEST(Gtp, ResponseMatching) {
  struct Case {
    const char* line;
    uint32_t id;
    bool match;
  } cases[] = {
      {"=1", 1, true},     {"=1 Q16", 1, true}, {"?1 illegal move", 1, true},
      {"=1\tD4", 1, true}, {"=12", 1, false},   {"= Q16", 1, false},
      {"=", 1, false},     {"1 Q16", 1, false}, {"=7 resign", 7, true},
      {"?70", 7, false},   {"", 1, false},
  };
  for (auto& c : cases) EXPECT_EQ(is_gtp_response(c.line, c.id), c.match) << c.line;
}

TEST(Gtp, ColourAndMoveTexts) {
  for (const char* ok : {"black", "white", "b", "w", "WHITE", "B"})
    EXPECT_TRUE(valid_gtp_color(ok));
  for (const char* bad : {"", "red", "white\nquit", "white "}) EXPECT_FALSE(valid_gtp_color(bad));
  for (const char* ok : {"B Q16", "W D4", "b a1", "W T19", "B pass", "white PASS"})
    EXPECT_TRUE(valid_gtp_move(ok)) << ok;
  for (const char* bad : {"B I5", "B U1", "B A20", "B A0", "B A01", "BQ16", "B  Q16", "B Q16\nquit",
                          "X Q16", "B Q16 extra", "B"})
    EXPECT_FALSE(valid_gtp_move(bad)) << bad;
}

TEST(Gtp, GnuGoAsKataGo) {
  TempHome home;
  fs::path dir = install_fake_katago(home);
  EngineManager m;
  RecordingEvents events;
  ASSERT_TRUE(engine_start(m, events, "go-engine", "katago").ok());

  EXPECT_EQ(read_file(dir / "args.txt"), "gtp\n-config\n" + (dir / kKataGoConfig).string() +
                                             "\n-model\n" + (dir / kKataGoModel).string() + "\n");
  EXPECT_EQ(read_file(dir / kKataGoConfig),
            rewrite_gtp_config(read_file(kFixtures + "/default_gtp.cfg")));

  // Only the form is checked, as the engine is free to choose its move.
  const std::regex vertex("^([A-HJ-T](1[0-9]|[1-9])|pass|PASS|resign)$");
  auto first = engine_go_move(m, "go-engine", "white", {});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(std::regex_match(*first, vertex)) << *first;
  auto move = engine_go_move(m, "go-engine", "white", {"B Q16", "W D4", "B pass"});
  ASSERT_TRUE(move.ok()) << move.error();
  EXPECT_TRUE(std::regex_match(*move, vertex)) << *move;

  auto occupied = engine_go_move(m, "go-engine", "white", {"B Q16", "W Q16"});
  ASSERT_FALSE(occupied.ok());
  // The request number depends on how many commands went before, so the pattern accepts any.
  EXPECT_TRUE(std::regex_match(occupied.error(), std::regex("^GTP 错误: \\?[0-9]+ illegal move$")))
      << occupied.error();

  EXPECT_EQ(engine_go_move(m, "go-engine", "purple", {}).error(), "无效的颜色: purple");
  EXPECT_EQ(engine_go_move(m, "go-engine", "white", {"B Q16\nquit"}).error(),
            "无效的落子: B Q16\nquit");
  // The session still answers after the refusals.
  EXPECT_TRUE(engine_go_move(m, "go-engine", "black", {"B Q16"}).ok());

  auto pid = session_pid(m, "go-engine");
  engine_stop(m, "go-engine");
  // A child that has exited but was not reaped still answers signal 0, so this passes only if
  // engine_stop has collected it before returning.
  EXPECT_TRUE(process_gone(*pid));
  EXPECT_EQ(engine_go_move(m, "go-engine", "white", {}).error(), "引擎未启动");
}

TEST(Gtp, MissingModelFailsTheStart) {
  TempHome home;
  fs::path dir = install_fake_katago(home, false);
  EngineManager m;
  RecordingEvents events;
  auto r = engine_start(m, events, "go-engine", "katago");
  EXPECT_EQ(r.error(), "KataGo 神经网络文件不存在: " + (dir / kKataGoModel).string());
  EXPECT_FALSE(fs::exists(dir / "args.txt"));  // never started
  // A failed start must not leave a session entry behind.
  EXPECT_TRUE(m.sessions.empty());
}

TEST(Gtp, UnansweredRequestTimesOut) {
  TempHome home;
  fs::path dir = home.engines() / "katago";
  // Answers the set-up, then "=" without the id to everything.
  write_script(dir / "katago",
               "while read -r n cmd; do\n"
               "  case \"$cmd\" in genmove*) echo '= Q16'; echo ;; *) echo \"=$n\"; echo ;; esac\n"
               "done\n");
  write_file(dir / kKataGoModel, "x");
  EngineManager m;
  m.limits.gtp_genmove_ms = 200;
  RecordingEvents events;
  ASSERT_TRUE(engine_start(m, events, "go", "katago").ok());
  // The play command gets its numbered answer, but the reply to genmove has no id and so matches
  // no request. The wait then runs into the 200 ms set above, which the message repeats.
  EXPECT_EQ(engine_go_move(m, "go", "white", {"B D4"}).error(), "等待 GTP 响应超时 (200ms)");
  engine_stop(m, "go");
}

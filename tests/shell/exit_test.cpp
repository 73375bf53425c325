// Work that is still running when the application goes: the program does not stop its commands
// when it exits, so what they use must not go from under them.
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "engine/engine_test_util.h"
#include "framework/headless.h"
#include "shell/dispatcher.h"

using namespace velmaro;
using namespace velmaro::engine::testing;

namespace {

// The game's engine still thinks when the program ends: the search keeps the engine bridge it
// uses and answers its move; the bridge goes with it.
TEST(AfterTheApplication, AnEngineSearchStillRunningAnswersItsMove) {
  TempHome home;
  place_program(kStockfish, home.engines() / "stockfish/Linux/stockfish");
  auto app = std::make_unique<framework::HeadlessApp>();
  app->manage(std::make_shared<engine::EngineManager>());
  std::weak_ptr<engine::EngineManager> bridge = app->state<engine::EngineManager>();

  auto send = [&](const char* name, const char* args) {
    auto answered = std::make_shared<std::promise<Answer>>();
    auto answer = answered->get_future();
    EXPECT_TRUE(shell::invoke_handler(*app, {name, *Payload::parse(args), nullptr,
                                             [answered](Answer a) { answered->set_value(a); }}));
    return answer;
  };
  auto started = send("engine_start", R"({"sessionId":"s","engineType":"stockfish"})");
  ASSERT_EQ(started.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_TRUE(started.get().ok());
  auto move = send("engine_chess_move", R"({"sessionId":"s","moves":["e2e4"],"movetimeMs":1500})");
  ASSERT_TRUE(eventually(
      [&] {
        auto m = bridge.lock();
        std::lock_guard lock(m->thinking_mu);
        return m->thinking.count("s") > 0;
      },
      60000))
      << "the search running";

  app.reset();
  ASSERT_EQ(move.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the move";
  Answer a = move.get();
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_TRUE(
      std::regex_match(a.json.get<std::string>(), std::regex("^[a-h][1-8][a-h][1-8][qrbn]?$")))
      << a.json;
  EXPECT_TRUE(eventually([&] { return bridge.expired(); }, 60000));
}

}  // namespace

// Commands of the board-game engine bridge. Starts and searches wait for the engine, for up to
// minutes, so they run on the blocking pool.
#include "engine/engine_manager.h"
#include "engine/install.h"
#include "engine/protocols.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

// Held for the whole command: a search waits for minutes, and the application may end meanwhile.
std::shared_ptr<engine::EngineManager> manager(Call& c) {
  return c.app.state<engine::EngineManager>();
}

constexpr const char* kNoManager = "engine manager is not available";

Answer as_answer(const engine::Status& r) {
  return r ? Answer::null() : Answer::fail(r.error());
}

Answer as_answer(const Expected<std::string>& r) {
  return r ? Answer::value(*r) : Answer::fail(r.error());
}

const Command kCommands[] = {
    {"engine_start", Mode::Blocking,
     [](Call& c) {
       std::string id = c.args.text("sessionId");
       std::string type = c.args.text("engineType");
       VELMARO_TRY_ARGS(c.args);
       auto m = manager(c);
       if (!m) return Answer::fail(kNoManager);
       // A download reports progress for minutes: through the link, never into an application
       // that has ended meanwhile.
       auto events = c.app.link();
       return as_answer(engine::engine_start(*m, *events, id, type));
     }},
    {"engine_chess_move", Mode::Blocking,
     [](Call& c) {
       std::string id = c.args.text("sessionId");
       auto moves = c.args.texts("moves");
       auto movetime = c.args.opt_number("movetimeMs");
       VELMARO_TRY_ARGS(c.args);
       auto m = manager(c);
       if (!m) return Answer::fail(kNoManager);
       return as_answer(engine::engine_chess_move(*m, id, moves, movetime));
     }},
    {"engine_go_move", Mode::Blocking,
     [](Call& c) {
       std::string id = c.args.text("sessionId");
       std::string color = c.args.text("color");
       auto moves = c.args.texts("moves");
       VELMARO_TRY_ARGS(c.args);
       auto m = manager(c);
       if (!m) return Answer::fail(kNoManager);
       return as_answer(engine::engine_go_move(*m, id, color, moves));
     }},
    {"engine_stop", Mode::CommandThread,
     [](Call& c) {
       std::string id = c.args.text("sessionId");
       VELMARO_TRY_ARGS(c.args);
       auto m = manager(c);
       if (!m) return Answer::fail(kNoManager);
       engine::engine_stop(*m, id);
       return Answer::null();
     }},
    {"engine_check_installed", Mode::Blocking,
     [](Call& c) {
       std::string type = c.args.text("engineType");
       VELMARO_TRY_ARGS(c.args);
       auto kind = engine::parse_kind(type);
       if (!kind) return Answer::fail(engine::unknown_kind_error(type));
       return Answer::value(engine::find_engine_exe(*kind).has_value());
     }},
};

}  // namespace

std::span<const Command> engine_commands() {
  return kCommands;
}

}  // namespace velmaro::shell

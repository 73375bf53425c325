// Commands of the board-game engine bridge. Starts and searches wait for the engine, for up to
// minutes, so they run on the blocking pool.
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

const Command kCommands[] = {
    {"engine_start", Mode::Blocking,
     [](Call& c) {
       c.args.text("sessionId");
       c.args.text("engineType");
       return unavailable(c);
     }},
    {"engine_chess_move", Mode::Blocking,
     [](Call& c) {
       c.args.text("sessionId");
       c.args.texts("moves");
       c.args.opt_number("movetimeMs");
       return unavailable(c);
     }},
    {"engine_go_move", Mode::Blocking,
     [](Call& c) {
       c.args.text("sessionId");
       c.args.text("color");
       c.args.texts("moves");
       return unavailable(c);
     }},
    {"engine_stop", Mode::Sync, [](Call& c) { c.args.text("sessionId"); return unavailable(c); }},
    {"engine_check_installed", Mode::Blocking,
     [](Call& c) { c.args.text("engineType"); return unavailable(c); }},
};

}  // namespace

std::span<const Command> engine_commands() { return kCommands; }

}  // namespace velmaro::shell

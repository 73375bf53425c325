// Commands of the K-line decision engine. Both answer at once from the arguments alone.
#include "kline_engine/kline_engine.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

const Command kCommands[] = {
    {"kline_engine_ready", Mode::MainThread, [](Call&) { return Answer::value(true); }},
    {"kline_engine_decide", Mode::CommandThread,
     [](Call& c) {
       auto input = c.args.record<kline::KlineEngineInput>("input", kline::read_engine_input);
       VELMARO_TRY_ARGS(c.args);
       kline::KlineDecision d =
           kline::decide(input, [] { return std::chrono::system_clock::now(); });
       return Answer::ordered(kline::decision_json(d));
     }},
};

}  // namespace

std::span<const Command> kline_commands() {
  return kCommands;
}

}  // namespace velmaro::shell

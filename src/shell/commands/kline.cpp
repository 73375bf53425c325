// Commands of the K-line decision engine.
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

const Command kCommands[] = {
    {"kline_engine_ready", Mode::Sync, unavailable},
    {"kline_engine_decide", Mode::Sync,
     [](Call& c) {
       c.args.record<Json>("input", [](const Field& f, std::string* e) -> std::optional<Json> {
         if (!f.object(e)) return std::nullopt;
         return f.json();
       });
       return unavailable(c);
     }},
};

}  // namespace

std::span<const Command> kline_commands() { return kCommands; }

}  // namespace velmaro::shell

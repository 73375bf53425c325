// Commands of the editor's TypeScript and JavaScript module resolution.
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

Answer from_file_module(Call& c) {
  c.args.text("fromFile");
  c.args.text("moduleName");
  return unavailable(c);
}

const Command kCommands[] = {
    {"fv_ts_resolve_module", Mode::CommandThread, from_file_module},
    {"fv_ts_resolve_alias", Mode::CommandThread, from_file_module},
    {"fv_ts_global_dts", Mode::CommandThread,
     [](Call& c) {
       c.args.text("fromFile");
       return unavailable(c);
     }},
};

}  // namespace

std::span<const Command> ts_commands() {
  return kCommands;
}

}  // namespace velmaro::shell

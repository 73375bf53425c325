// Commands of the editor's TypeScript and JavaScript declaration lookup. They read the disk, so
// they run on the command thread.
#include "fileviewer/ts/ts.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

template <Answer (*F)(const std::string&, const std::string&)>
Answer from_file_module(Call& c) {
  std::string from = c.args.path("fromFile");
  std::string name = c.args.text("moduleName");
  VELMARO_TRY_ARGS(c.args);
  return F(from, name);
}

const Command kCommands[] = {
    {"fv_ts_resolve_module", Mode::CommandThread, from_file_module<ts::resolve_module>},
    {"fv_ts_resolve_alias", Mode::CommandThread, from_file_module<ts::resolve_alias>},
    {"fv_ts_global_dts", Mode::CommandThread,
     [](Call& c) {
       std::string from = c.args.path("fromFile");
       VELMARO_TRY_ARGS(c.args);
       return ts::global_dts(from);
     }},
};

}  // namespace

std::span<const Command> ts_commands() {
  return kCommands;
}

}  // namespace velmaro::shell

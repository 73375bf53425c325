// Commands of the terminal sessions. All are asynchronous; none may wait on another's work.
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

const Command kCommands[] = {
    {"fv_pty_spawn", Mode::Async,
     [](Call& c) {
       c.args.opt_text("cwd");
       c.args.opt_text("shell");
       c.args.u16("cols");
       c.args.u16("rows");
       return unavailable(c);
     }},
    {"fv_pty_write", Mode::Async,
     [](Call& c) {
       c.args.text("id");
       c.args.text("data");
       return unavailable(c);
     }},
    {"fv_pty_resize", Mode::Async,
     [](Call& c) {
       c.args.text("id");
       c.args.u16("cols");
       c.args.u16("rows");
       return unavailable(c);
     }},
    {"fv_pty_kill", Mode::Async, [](Call& c) { c.args.text("id"); return unavailable(c); }},
    {"fv_pty_kill_all", Mode::Async, unavailable},
    {"fv_pty_list", Mode::Async, unavailable},
};

}  // namespace

std::span<const Command> pty_commands() { return kCommands; }

}  // namespace velmaro::shell

// Commands of the gateway service and installer management.
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

const Command kCommands[] = {
    {"check_service", Mode::CommandThread,
     [](Call& c) {
       c.args.text("serviceName");
       return unavailable(c);
     }},
    {"execute_installer", Mode::CommandThread,
     [](Call& c) {
       c.args.text("installerPath");
       return unavailable(c);
     }},
    {"quit_for_update", Mode::MainThread, unavailable},
    {"open_msix_store", Mode::CommandThread,
     [](Call& c) {
       c.args.text("url");
       return unavailable(c);
     }},
    {"run_installer", Mode::Blocking,
     [](Call& c) {
       c.args.text("path");
       return unavailable(c);
     }},
    {"uninstall_gateway", Mode::Blocking,
     [](Call& c) {
       c.args.opt_text("path");
       return unavailable(c);
     }},
    {"get_msix_info", Mode::CommandThread, unavailable},
    {"get_bundled_gateway_installer", Mode::CommandThread, unavailable},
    {"check_bundled_gateway_update", Mode::Blocking, unavailable},
    {"upgrade_bundled_gateway", Mode::Blocking, unavailable},
    {"download_installer", Mode::Blocking,
     [](Call& c) {
       c.args.text("url");
       return unavailable(c);
     }},
};

}  // namespace

std::span<const Command> gateway_commands() {
  return kCommands;
}

}  // namespace velmaro::shell

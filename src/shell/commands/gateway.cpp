// Commands of the gateway service and installer management.
#include "gateway/gateway.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

// The name the page passes does not matter: the registrations looked for are fixed.
Answer check_service(Call& c) {
  c.args.text("serviceName");
  if (!c.args.ok()) return c.args.failure();
  auto installed = gateway::check_service(gateway::process_context());
  if (!installed) return Answer::fail(installed.error());
  return Answer::value(*installed);
}

Answer get_msix_info(Call&) {
  gateway::MsixInfo info = gateway::msix_info(platform::system_ops());
  nlohmann::ordered_json j;
  j["isMsix"] = info.is_msix;
  j["packageFamilyName"] = info.package_family_name;
  return Answer::ordered(j);
}

Answer get_bundled_gateway_installer(Call&) {
  auto staged = gateway::stage_bundled_gateway_installer(gateway::process_context());
  if (!staged) return Answer::fail(staged.error());
  return Answer::value(*staged);
}

const Command kCommands[] = {
    {"check_service", Mode::CommandThread, check_service},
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
    {"get_msix_info", Mode::CommandThread, get_msix_info},
    {"get_bundled_gateway_installer", Mode::CommandThread, get_bundled_gateway_installer},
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

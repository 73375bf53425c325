// Commands of the gateway service and installer management.
#include <chrono>
#include <thread>

#include "gateway/gateway.h"
#include "shell/dispatcher.h"

namespace velmaro::shell {
namespace {

// The name the page passes does not matter: the registrations looked for are fixed.
Answer check_service(Call& c) {
  c.args.text("serviceName");
  VELMARO_TRY_ARGS(c.args);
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

// The upgrade's progress reaches the windows through the link: never into an application that
// has ended meanwhile.
gateway::Progress installer_progress(Call& c) {
  return [events = c.app.link()](int percent) { events->emit("installer-progress", percent); };
}

// An installer path the system cannot take names no installer (Args::path).
std::string installer_not_found(const std::string& path) {
  return "Installer not found: " + path;
}

// Answers at once; a little later every window goes and the program ends, so that the update
// installer started just before can replace its files.
Answer quit_for_update(Call& c) {
  framework::AppHandle* app = &c.app;
  std::thread([link = c.app.link(), app] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Both steps run on the main thread, and only while the application lives.
    link->run_on_main([app] {
      for (const auto& w : app->windows()) w->destroy();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    link->run_on_main([app] { app->exit(0); });
  }).detach();
  return Answer::null();
}

const Command kCommands[] = {
    {"check_service", Mode::CommandThread, check_service},
    {"execute_installer", Mode::CommandThread,
     [](Call& c) {
       std::string path = c.args.path("installerPath", installer_not_found);
       VELMARO_TRY_ARGS(c.args);
       auto started = gateway::execute_installer(gateway::process_context(), path);
       return started ? Answer::value(true) : Answer::fail(started.error());
     }},
    {"quit_for_update", Mode::MainThread, quit_for_update},
    {"open_msix_store", Mode::CommandThread,
     [](Call& c) {
       std::string url = c.args.text("url");
       VELMARO_TRY_ARGS(c.args);
       return null_or_error(gateway::open_msix_store(gateway::process_context(), url));
     }},
    {"run_installer", Mode::Blocking,
     [](Call& c) {
       std::string path = c.args.path("path", installer_not_found);
       VELMARO_TRY_ARGS(c.args);
       return null_or_error(
           gateway::run_installer(gateway::process_context(), path, installer_progress(c)));
     }},
    {"uninstall_gateway", Mode::Blocking,
     [](Call& c) {
       auto path = c.args.opt_path(
           "path", [](const std::string& p) { return "指定的网关程序不存在: " + p; });
       VELMARO_TRY_ARGS(c.args);
       return null_or_error(gateway::uninstall_gateway(gateway::process_context(), path));
     }},
    {"get_msix_info", Mode::CommandThread, get_msix_info},
    {"get_bundled_gateway_installer", Mode::CommandThread, get_bundled_gateway_installer},
    {"check_bundled_gateway_update", Mode::Blocking,
     [](Call&) {
       return Answer::ordered(gateway::check_bundled_gateway_update(gateway::process_context()));
     }},
    {"upgrade_bundled_gateway", Mode::Blocking,
     [](Call& c) {
       return Answer::ordered(
           gateway::upgrade_bundled_gateway(gateway::process_context(), installer_progress(c)));
     }},
    {"download_installer", Mode::Blocking,
     [](Call& c) {
       std::string url = c.args.text("url");
       VELMARO_TRY_ARGS(c.args);
       auto link = c.app.link();
       gateway::DownloadEvents events{
           [link](const std::string& dest) { link->emit("installer-download-start", dest); },
           [link](const std::string& dest) { link->emit("installer-download-complete", dest); },
           [link](int percent) { link->emit("installer-download-progress", percent); }};
       auto dest = gateway::download_installer(gateway::process_context(), url, events);
       if (!dest) return Answer::fail(dest.error());
       return Answer::value(*dest);
     }},
};

}  // namespace

std::span<const Command> gateway_commands() {
  return kCommands;
}

}  // namespace velmaro::shell

#include "shell/startup.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "common/log.h"
#include "config/app_config.h"
#include "engine/engine_manager.h"
#include "fileviewer/clipboard_gtk.h"
#include "fileviewer/watch.h"
#include "framework/gtk/gtk_app.h"
#include "html_preview/html_preview.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "shell/desktop_log.h"
#include "shell/dispatcher.h"
#include "shell/windows.h"
#include "webrtc/host.h"

namespace velmaro::shell {
namespace {

constexpr int kFatalExit = 101;
constexpr size_t kConfigStackBytes = 8 * 1024 * 1024;

// The toast display name; on Windows a registry value under HKCU, here the platform's store.
// Like the original step, its outcome changes nothing.
void register_toast_display_name() {
  (void)platform::registry_set("Software\\Classes\\AppUserModelId\\com.quorvel.app", "DisplayName",
                               "Velmaro");
}

struct ConfigJob {
  std::optional<framework::AppConfig> config;
  bool crashed = false;
};

void* build_config(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    job->config = config::build_app_context();
  } catch (...) {
    job->crashed = true;
  }
  return nullptr;
}

// The configuration is built on a thread with a large stack and joined, before the application
// exists.
std::optional<framework::AppConfig> build_config_on_big_stack() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStackBytes);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, build_config, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fputs("fatal: unable to create thread with 8MiB stack\n", stderr);
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (job.crashed || !job.config) {
    std::fputs("fatal: the generated configuration failed during its creation\n", stderr);
    return std::nullopt;
  }
  return std::move(job.config);
}

}  // namespace

int app_main(int, char**) {
  // A peer that goes away must not kill the program through a write; children get the default
  // disposition back from the process helper.
  std::signal(SIGPIPE, SIG_IGN);

  setup_logging();
  VLOG_INFO("quorvel_lib", "Starting Velmaro Desktop...");
  register_toast_display_name();

  // The toast identity and the application name must be in place before GTK starts.
  framework::gtk::prepare_environment("com.quorvel.app", "Velmaro");

  framework::gtk::Builder builder;
  builder.plugin(framework::Plugin::Shell)
      .plugin(framework::Plugin::Fs)
      .plugin(framework::Plugin::Notification)
      .plugin(framework::Plugin::Dialog);
  builder.register_uri_scheme("fvasset", html_preview::handle_fvasset_request);
  builder.on_window_event(on_window_event);
  builder.invoke_handler([](framework::AppHandle& app, framework::Invoke call) {
    return invoke_handler(app, Request{std::move(call.name), std::move(call.payload),
                                       std::move(call.window), std::move(call.respond)});
  });
  builder.manage(std::make_shared<engine::EngineManager>());
  builder.setup([](framework::AppHandle& app) {
    // File lists on the desktop clipboard go through GTK, on its main loop. A clipboard command
    // still running when the program ends hands its next step over through the link (its wait
    // for an answer is bounded).
    fileviewer::set_clipboard_backend(fileviewer::make_gtk_clipboard(
        [link = app.link()](std::function<void()> task) { link->run_on_main(std::move(task)); }));
    return app_setup(app);
  });

  auto config = build_config_on_big_stack();
  if (!config) return kFatalExit;
  // Only the switch is read here: GStreamer starts with the first peer, not with the program.
  config->native_peer = webrtc::native_peer_switched_on();
  // For the desktop suites, which talk to the hidden pages before anything shows them.
  config->preload_hidden_pages = platform::env_utf8("VELMARO_PRELOAD_HIDDEN_PAGES") == "1";

  auto app = builder.build(std::move(*config));
  if (!app) {
    std::fprintf(stderr, "fatal: error while running application: %s\n", app.error().c_str());
    return kFatalExit;
  }
  int code = (*app)->run();
  // The watcher reports on its own, from its own thread, until it is stopped: it ends before the
  // application goes (every other thread that reports holds the application's link, which lets
  // nothing through once it has gone).
  fileviewer::watch_stop();
  if (auto* logger = log::logger()) logger->flush();
  return code;
}

}  // namespace velmaro::shell

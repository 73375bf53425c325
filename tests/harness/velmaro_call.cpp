// velmaro-call: calls the real command handlers without a display and prints, one JSON line
// each, every answer and every event.
//
//   velmaro-call [--wait-ms N] [--window LABEL] <command> '<json>'
//   velmaro-call [--wait-ms N] [--window LABEL] -        (one "<command> <json>" per input line)
//
// The gateway commands' system mechanisms: --system-ops linux|windows-tools (the latter runs the
// tasklist, sc, schtasks, reg… found on PATH), --package-family NAME (run as if packaged),
// --own-exe PATH (the program's own path as the gateway commands see it).
//
// Output lines: {"call":…,"ok":…} | {"call":…,"error":…} | {"call":…,"bytes":{"length","sha256"}}
//               {"event":…,"payload":…} (plus "target" for events sent to one window)
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "common/answer.h"
#include "common/args.h"
#include "fileviewer/watch.h"
#include "framework/headless.h"
#include "platform/system_ops.h"
#include "shell/desktop_log.h"
#include "shell/dispatcher.h"
#include "shell/state.h"

using namespace velmaro;

namespace {

std::mutex g_out_mu;

void print_line(const nlohmann::ordered_json& j) {
  std::string s = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::lock_guard lock(g_out_mu);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string sha256_hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

void call(framework::HeadlessApp& app, const std::string& window, const std::string& name,
          const std::string& json_text) {
  nlohmann::ordered_json line;
  line["call"] = name;
  std::string parse_error;
  auto payload = Payload::parse(json_text.empty() ? "{}" : json_text, &parse_error);
  if (!payload) {
    line["error"] = "invalid JSON payload: " + parse_error;
    print_line(line);
    return;
  }

  std::mutex mu;
  std::condition_variable cv;
  std::optional<Answer> answer;
  shell::Request req{name, std::move(*payload), app.get_window(window), [&](Answer a) {
                       std::lock_guard lock(mu);
                       answer = std::move(a);
                       cv.notify_all();
                     }};
  if (!shell::invoke_handler(app, std::move(req))) {
    line["error"] = shell::command_not_found(name);
    print_line(line);
    return;
  }
  for (;;) {
    {
      std::lock_guard lock(mu);
      if (answer) break;
    }
    app.pump(5);  // asynchronous commands may need the main thread (window creation)
  }
  switch (answer->kind) {
    case Answer::Kind::Json:
      line["ok"] = nlohmann::ordered_json::parse(answer_json_text(*answer));
      break;
    case Answer::Kind::Bytes:
      line["bytes"] = {{"length", answer->bytes.size()}, {"sha256", sha256_hex(answer->bytes)}};
      break;
    case Answer::Kind::Error:
      line["error"] = answer->error;
      break;
  }
  print_line(line);
}

int usage() {
  std::fputs(
      "usage: velmaro-call [--wait-ms N] [--window LABEL] [--system-ops linux|windows-tools]\n"
      "                    [--package-family NAME] [--own-exe PATH] <command> '<json>' | -\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  int wait_ms = 0;
  std::string window = "main";
  std::string system_ops = "linux";
  platform::SystemOpsOptions ops_options;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--wait-ms" && i + 1 < argc)
      wait_ms = std::atoi(argv[++i]);
    else if (a == "--window" && i + 1 < argc)
      window = argv[++i];
    else if (a == "--system-ops" && i + 1 < argc)
      system_ops = argv[++i];
    else if (a == "--package-family" && i + 1 < argc)
      ops_options.package_family = argv[++i];
    else if (a == "--own-exe" && i + 1 < argc)
      ops_options.own_exe = argv[++i];
    else
      break;
  }
  if (i >= argc || (system_ops != "linux" && system_ops != "windows-tools")) return usage();
  platform::install_system_ops(system_ops == "linux"
                                   ? platform::make_linux_system_ops(ops_options)
                                   : platform::make_windows_tools_system_ops(ops_options));

  shell::setup_logging();
  framework::HeadlessApp app;
  shell::install_managed_state(app);
  app.set_event_sink([](std::string_view target, std::string_view event, const Json& payload) {
    nlohmann::ordered_json line;
    line["event"] = event;
    if (!target.empty()) line["target"] = target;
    line["payload"] = nlohmann::ordered_json::parse(dump_json(payload));
    print_line(line);
  });

  if (std::string(argv[i]) == "-") {
    std::string input;
    while (std::getline(std::cin, input)) {
      if (input.empty()) continue;
      auto space = input.find(' ');
      std::string name = input.substr(0, space);
      std::string json = space == std::string::npos ? "" : input.substr(space + 1);
      call(app, window, name, json);
    }
  } else {
    call(app, window, argv[i], i + 1 < argc ? argv[i + 1] : "");
  }

  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (std::chrono::steady_clock::now() < until) app.pump(5);
  fileviewer::watch_stop();  // its thread emits into `app`, which ends here
  std::fflush(stdout);
  return 0;
}

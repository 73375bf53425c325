// velmaro-call: calls the real command handlers without a display and prints, one JSON line
// each, every answer and every event.
//
//   velmaro-call [--wait-ms N] [--window LABEL] <command> '<json>'
//   velmaro-call [--wait-ms N] [--window LABEL] -        (one "<command> <json>" per input line)
//   velmaro-call [--window LABEL] --serve                (one "<id> <command> <json>" per input
//   line)
//
// --serve is the browser tests' page bridge: events are printed as they come, also while the
// harness waits for the next line, every answer carries its call id, and raw bytes come whole
// ("bytes" also has "base64"). It ends at the end of its input.
//
// The gateway commands' system mechanisms: --system-ops linux|windows-tools (the latter runs the
// tasklist, sc, schtasks, reg… found on PATH), --package-family NAME (run as if packaged),
// --own-exe PATH (the program's own path as the gateway commands see it).
// --main-hidden: the main window counts as hidden (for the notification command).
// A command that asks the application to exit ends the harness with that code (after its wait).
//
// Output lines: {"call":…,"ok":…} | {"call":…,"error":…} | {"call":…,"bytes":{"length","sha256"}}
//               {"event":…,"payload":…} (plus "target" for events sent to one window)
#include <openssl/evp.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/answer.h"
#include "common/args.h"
#include "common/base64.h"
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

// The output line of an answer to the call `name` (with its call id, when it has one).
nlohmann::ordered_json answer_line(const std::string& name, std::optional<long long> id,
                                   const Answer& answer) {
  nlohmann::ordered_json line;
  if (id) line["id"] = *id;
  line["call"] = name;
  switch (answer.kind) {
    case Answer::Kind::Json:
      line["ok"] = nlohmann::ordered_json::parse(answer_json_text(answer));
      break;
    case Answer::Kind::Bytes:
      line["bytes"] = {{"length", answer.bytes.size()}, {"sha256", sha256_hex(answer.bytes)}};
      if (id)
        line["bytes"]["base64"] = base64_encode(std::string_view(
            reinterpret_cast<const char*>(answer.bytes.data()), answer.bytes.size()));
      break;
    case Answer::Kind::Error:
      line["error"] = answer.error;
      break;
  }
  return line;
}

// Dispatches the call as a page's call is dispatched and prints its answer line once it has one,
// from whichever thread answered; `answered` runs after that line. Answers true when the
// command was dispatched (it answers later), false when its line is already printed.
bool start_call(framework::HeadlessApp& app, const std::string& window, const std::string& name,
                const std::string& json_text, std::optional<long long> id,
                std::function<void()> answered) {
  std::string parse_error;
  auto payload = Payload::parse(json_text.empty() ? "{}" : json_text, &parse_error);
  std::optional<std::string> refusal;
  if (!payload) {
    refusal = "invalid JSON payload: " + parse_error;
  } else {
    shell::Request req{name, std::move(*payload), app.get_window(window),
                       [name, id, answered](Answer a) {
                         print_line(answer_line(name, id, a));
                         answered();
                       }};
    if (shell::invoke_handler(app, std::move(req))) return true;
    refusal = shell::command_not_found(name);
  }
  nlohmann::ordered_json line;
  if (id) line["id"] = *id;
  line["call"] = name;
  line["error"] = *refusal;
  print_line(line);
  return false;
}

// One call at a time: the next line is read once this one has answered.
void call(framework::HeadlessApp& app, const std::string& window, const std::string& name,
          const std::string& json_text) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  if (!start_call(app, window, name, json_text, std::nullopt, [done] { *done = true; })) return;
  // Asynchronous commands may need the main thread (window creation).
  while (!*done) app.pump(5);
}

// Reads "<id> <command> <json>" lines, pumping the main-thread queue (and so the events) while
// no input is waiting. Each call is dispatched as soon as its line arrives, as a page's call is:
// an asynchronous command answers while a synchronous one before it still waits, and
// synchronous ones take effect in the order of their lines. At the end of the input it waits
// for the answers still due.
void serve(framework::HeadlessApp& app, const std::string& window) {
  auto due = std::make_shared<std::atomic<long>>(0);
  std::string pending;
  char buf[65536];
  for (;;) {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&pfd, 1, 5);
    if (ready <= 0) {
      app.pump(0);
      continue;
    }
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      std::string input = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      auto first = input.find(' ');
      if (input.empty() || first == std::string::npos) continue;
      long long id = std::atoll(input.substr(0, first).c_str());
      auto second = input.find(' ', first + 1);
      std::string name = input.substr(
          first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
      std::string json = second == std::string::npos ? "" : input.substr(second + 1);
      ++*due;
      if (!start_call(app, window, name, json, id, [due] { --*due; })) --*due;
    }
    app.pump(0);
  }
  while (*due > 0) app.pump(5);
}

int usage() {
  std::fputs(
      "usage: velmaro-call [--wait-ms N] [--window LABEL] [--system-ops linux|windows-tools]\n"
      "                    [--package-family NAME] [--own-exe PATH] [--main-hidden]\n"
      "                    <command> '<json>' | - | --serve\n",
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
  bool main_hidden = false;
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
    else if (a == "--main-hidden")
      main_hidden = true;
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
  if (main_hidden) {
    auto main = app.headless_window("main");
    std::lock_guard lock(main->mu);
    main->visible = false;
  }
  app.set_event_sink([](std::string_view target, std::string_view event, const Json& payload) {
    nlohmann::ordered_json line;
    line["event"] = event;
    if (!target.empty()) line["target"] = target;
    line["payload"] = nlohmann::ordered_json::parse(dump_json(payload));
    print_line(line);
  });

  if (std::string(argv[i]) == "--serve") {
    serve(app, window);
  } else if (std::string(argv[i]) == "-") {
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

  // Ends early, with its code, when a command asks the application to exit.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (std::chrono::steady_clock::now() < until && !app.exit_code()) app.pump(5);
  fileviewer::watch_stop();  // its thread emits into `app`, which ends here
  std::fflush(stdout);
  return app.exit_code().value_or(0);
}

// velmaro-fake-notifications [capability...]: the tests' notification service as a program of
// its own on the session bus it starts under, for the desktop tests. It prints "ready" once it
// owns the service's name, then one JSON line per Notify it answered; it reads commands, one a
// line, and emits the service's signals:
//
//   action <id> <key>     ActionInvoked(id, key)
//   reply <id> <text>     NotificationReplied(id, text)
//   close <id>            NotificationClosed(id, 2)
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "shell/fake_notifications.h"

using velmaro::test_util::FakeNotificationServer;

int main(int argc, char** argv) {
  std::vector<std::string> caps(argv + 1, argv + argc);
  FakeNotificationServer server(caps);
  if (!server.ok()) {
    std::fprintf(stderr, "could not own org.freedesktop.Notifications\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::atomic<bool> done{false};
  std::thread reporter([&] {
    size_t shown = 0;
    while (!done) {
      auto calls = server.calls();
      for (; shown < calls.size(); ++shown) {
        const auto& c = calls[shown];
        nlohmann::json line = {
            {"id", c.id},           {"app_name", c.app_name}, {"app_icon", c.app_icon},
            {"summary", c.summary}, {"body", c.body},         {"actions", c.actions},
            {"hints", c.hints}};
        std::printf("%s\n",
                    line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        std::fflush(stdout);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  std::string command;
  while (std::getline(std::cin, command)) {
    auto first = command.find(' ');
    auto second = command.find(' ', first == std::string::npos ? first : first + 1);
    std::string verb = command.substr(0, first);
    uint32_t id = first == std::string::npos
                      ? 0
                      : static_cast<uint32_t>(std::stoul(command.substr(first + 1, second)));
    std::string rest = second == std::string::npos ? "" : command.substr(second + 1);
    if (verb == "action")
      server.action_invoked(id, rest);
    else if (verb == "reply")
      server.replied(id, rest);
    else if (verb == "close")
      server.closed(id);
  }
  done = true;
  reporter.join();
  return 0;
}

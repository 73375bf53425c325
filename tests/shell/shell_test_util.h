// Calling commands through the dispatcher against a headless application, collecting events.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "common/args.h"
#include "framework/headless.h"
#include "shell/dispatcher.h"

namespace velmaro::test_util {

struct Event {
  std::string target, name;
  Json payload;
};

class ShellFixture {
 public:
  ShellFixture() {
    app.set_event_sink([this](std::string_view target, std::string_view name, const Json& p) {
      // Events may be sent from a thread other than the test's, hence the lock here and in
      // take_events.
      std::lock_guard lock(mu);
      events.push_back({std::string(target), std::string(name), p});
    });
  }

  Answer call(const std::string& name, const std::string& json,
              const std::string& window = "main") {
    auto payload = Payload::parse(json);
    // Shared, so the promise lives as long as any copy of the reply callback is still around.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto fut = promise->get_future();
    shell::Request req{name, std::move(*payload), app.get_window(window),
                       [promise](Answer a) { promise->set_value(std::move(a)); }};
    // For an unknown name the handler returns false and the future is not waited for. Otherwise
    // this thread pumps the application until the answer is there, with no limit of its own; work
    // queued for the main thread depends on that.
    if (!shell::invoke_handler(app, std::move(req)))
      return Answer::fail(shell::command_not_found(name));
    while (fut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) app.pump(1);
    return fut.get();
  }

  std::vector<Event> take_events() {
    std::lock_guard lock(mu);
    return std::exchange(events, {});
  }

  framework::HeadlessApp app;
  std::mutex mu;
  std::vector<Event> events;
};

}  // namespace velmaro::test_util

// A small client of the desktop's notification service (org.freedesktop.Notifications on the
// session bus), on a connection of its own.
//
// Every call takes a deadline: a service that never answers costs the caller at most the time
// left, never more. Signals (a clicked action, an inline reply, a closed notification) are
// delivered on the client's own thread, and only when they come from the bus name that answered
// our calls: another program on the bus cannot forge them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/expected.h"

namespace velmaro::platform {

using Deadline = std::chrono::steady_clock::time_point;

// The arguments of the service's Notify method.
struct NotifyCall {
  std::string app_name;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;                        // key, label, key, label…
  std::vector<std::pair<std::string, std::string>> hints;  // text hints only
  int32_t expire_timeout = -1;                             // the server's default
};

// A notification the service created, and the unique bus name of the service that did.
struct Shown {
  uint32_t id = 0;
  std::string owner;
};

// Called on the client's thread, for signals of the current owner only.
struct NotificationSignals {
  std::function<void(uint32_t id, const std::string& action_key)> action_invoked;
  std::function<void(uint32_t id, const std::string& text)> replied;
  std::function<void(uint32_t id)> closed;
};

class NotificationClient {
 public:
  explicit NotificationClient(NotificationSignals signals);
  ~NotificationClient();
  NotificationClient(const NotificationClient&) = delete;
  NotificationClient& operator=(const NotificationClient&) = delete;

  // GetCapabilities. Signals are followed from the service that answers.
  Expected<std::vector<std::string>> capabilities(Deadline deadline);
  // Notify. Signals are followed from the service that answers.
  Expected<Shown> notify(const NotifyCall& call, Deadline deadline);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmaro::platform

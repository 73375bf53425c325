/*
 * Opens a target through xdg-open, either waiting for it to end or letting it run on after a
 * limited time. In both cases a non-zero exit or a signal seen while waiting becomes an error that
 * carries the status.
 */
#include "platform/opener.h"

#include <algorithm>
#include <thread>

#include "common/text.h"
#include "platform/process.h"

namespace velmaro::platform {

Expected<Opened> open_with_default_app(const std::string& target) {
  RunOptions o;
  o.spawn.argv = {"xdg-open", target};
  auto r = run(o);
  if (!r) return failure(r.error());
  if (!r->status.success()) {
    // Exit code 3 with "no handler" on stderr reads "xdg-open failed: exit status: 3: no handler".
    std::string detail(trim(lossy_utf8(r->err)));
    std::string text = "xdg-open failed: " + r->status.describe();
    if (!detail.empty()) text += ": " + detail;
    return failure(text);
  }
  return Opened{};
}

Expected<Opened> hand_to_default_app(const std::string& path, std::chrono::milliseconds hand_over) {
  SpawnOptions o;
  o.argv = {"xdg-open", path.starts_with("-") ? "./" + path : path};
  // The application may inherit these and outlive us: no pipes that nobody would drain.
  o.pipe_stdout = false;
  o.pipe_stderr = false;
  auto child = spawn(o);
  if (!child) return failure(child.error());
  auto until = std::chrono::steady_clock::now() + hand_over;
  // The pauses go 2, 4, 8, 16, 32 and then 50 ms, so a quick exit is noticed early and a long wait
  // costs few wake-ups.
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    if (auto st = child->try_wait()) {
      if (!st->success()) return failure("xdg-open failed: " + st->describe());
      return Opened{};
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  // Without this, the destructor of Child would kill the opener.
  child->detach();
  return Opened{};
}

}  // namespace velmaro::platform

// Terminal sessions: shells in pseudo terminals, each with a writer and a reader thread, and one
// output pump that turns their output into "fv-pty-output" {id, data} events. A session spawned
// to be taken from keeps its output for `take` instead and announces it with "fv-pty-waiting"
// {id} (see take_box.h). A session's end is announced with "fv-pty-exit" {id, code} after its
// last output (for a taken session: once all of it waits to be taken).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "framework/app.h"

namespace velmaro::pty {

struct PtyInfo {
  std::string id;
  std::string shell;
};

// How a session's output reaches the page: base64 in "fv-pty-output" events, or raw bytes that
// the page takes when told that they wait.
enum class OutputWay { Events, Take };

struct SpawnRequest {
  std::optional<std::string> cwd;
  std::optional<std::string> shell;
  uint16_t cols = 80;
  uint16_t rows = 24;
  OutputWay output = OutputWay::Events;
  // The label of the window whose page spawns the session; empty when there is none.
  std::string window;
};

struct PtyLimits {
  // Output read but not yet handed to the page, per session; above it the reader pauses.
  size_t output_high_watermark = size_t{8} << 20;
  // Input queued for the shell, per session; above it fv_pty_write waits.
  size_t input_queue_limit = size_t{1} << 20;
  // Output waiting to be taken, per session that is taken from. Kept small: all of it must still
  // be drawn after a Ctrl+C, and a page that takes as it parses needs no more than a take's worth
  // ahead of it.
  size_t take_high_watermark = size_t{1} << 20;
};

// What one take answers at most unless the page asks for another bound, and the largest bound.
inline constexpr size_t kTakeBytes = size_t{256} << 10;
inline constexpr size_t kMaxTakeBytes = size_t{1} << 20;

// How far a session's output has got, for tests and benchmarks.
struct FlowStats {
  size_t queued = 0;
  size_t peak = 0;
};

class PtyHost {
 public:
  explicit PtyHost(framework::AppHandle& app, PtyLimits limits = {});
  // Ends every session and the pump. The process-wide host is never destroyed.
  ~PtyHost();
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;

  // The new session's id, or the error text of the failed step.
  Expected<std::string> spawn(const SpawnRequest& request);
  // Queues the bytes for the shell; waits while the session's input queue is full.
  Expected<void> write(const std::string& id, std::string_view data);
  // Stops reading the session's output (the shell blocks once its terminal is full) until it is
  // resumed; input, resizing, a kill and the shell's end still work while paused.
  Expected<void> pause(const std::string& id, bool paused);
  // The take answer of a session spawned to be taken from (see TakeBox::take); it stays there
  // after the session's end until all of its output has been taken, the session is killed or
  // its window's page is gone.
  Expected<std::vector<uint8_t>> take(const std::string& id, size_t max = kTakeBytes);
  Expected<void> resize(const std::string& id, uint16_t cols, uint16_t rows);
  // Ends the session if it exists; its "fv-pty-exit" carries no code.
  void kill(const std::string& id);
  // Ends every session; answers how many there were.
  size_t kill_all();
  // The window's page is gone (closed, reloaded or navigated away): its taken sessions end and
  // their output goes, also the output of those that ended before; nobody else takes it. Answers
  // how many sessions' output went.
  size_t close_window(const std::string& window);
  std::vector<PtyInfo> list();

  std::optional<pid_t> shell_pid(const std::string& id);
  std::optional<FlowStats> flow_stats(const std::string& id);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// The process-wide host, created on first use with the application handle it is given then.
PtyHost& pty_host(framework::AppHandle& app);

}  // namespace velmaro::pty

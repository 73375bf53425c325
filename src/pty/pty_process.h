// The pseudo terminal and the shell process in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "framework/app.h"
#include "platform/fd.h"
#include "pty/shell_choice.h"

namespace velmaro::pty {

// Every size handed to a terminal is at least 2 by 2.
inline uint16_t clamp_size(uint16_t v) {
  return v < 2 ? 2 : v;
}

struct OpenedPty {
  platform::UniqueFd master;  // close-on-exec, non-blocking
  std::string slave_path;
};

// Opens a pty of the given size (already clamped by the caller). Errors are the system's text.
Expected<OpenedPty> open_pty(uint16_t rows, uint16_t cols);
Expected<void> set_pty_size(int master_fd, uint16_t rows, uint16_t cols);

// The shell. Watched through a pidfd, so a signal can never reach another process that reused
// its pid, and reaped exactly once. Destroying one that was never reaped kills and reaps it.
class ShellProcess {
 public:
  // Starts `launch` as the leader of a new session whose controlling terminal is the pty at
  // `slave_path`: stdin, stdout and stderr on it, no other descriptor, default signal mask and
  // dispositions, `cwd`, and exactly `env`. argv and the environment are built before the
  // child exists; the child only runs what posix_spawn does, all of it async-signal-safe.
  static Expected<std::shared_ptr<ShellProcess>> start(const ShellLaunch& launch,
                                                       const std::string& slave_path,
                                                       const std::string& cwd,
                                                       const std::vector<std::string>& env);
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_.get(); }  // readable once the shell has ended

  // SIGKILL, unless the shell was reaped already; failures are ignored.
  void kill();
  // Waits up to `limit` for the shell to end by itself; true when it has.
  bool wait_exit_for(std::chrono::milliseconds limit) const;
  // Waits for the end (without holding the lock, so a kill can get through) and reaps once.
  // The exit code when the shell exited; nullopt when a signal ended it.
  std::optional<int64_t> wait();

 private:
  ShellProcess(pid_t pid, platform::UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  std::mutex mu_;
  const pid_t pid_;
  platform::UniqueFd pidfd_;
  bool reaped_ = false;
  std::optional<int64_t> code_;
};

}  // namespace velmaro::pty

#include "pty/pty_process.h"
#include "platform/spawn_records.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "common/text.h"

namespace velmaro::pty {
namespace {

// Direct system calls: the C library's declarations of these lack C linkage in this release.
int pidfd_open(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
int pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Polls the pidfd; true once the process has ended.
bool poll_exit(int pidfd, int timeout_ms) {
  pollfd p{pidfd, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r >= 0) return r > 0;
    if (errno != EINTR) return true;  // cannot watch it: treat as ended, the reap will wait
  }
}

}  // namespace

Expected<OpenedPty> open_pty(uint16_t rows, uint16_t cols) {
  platform::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!master.valid()) return failure(os_error_text(errno));
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
    return failure(os_error_text(errno));
  char name[128];
  if (int e = ::ptsname_r(master.get(), name, sizeof name); e != 0)
    return failure(os_error_text(e));
  // Terminal modes set on the master apply to the terminal itself. The shell reads UTF-8, so
  // erasing a character removes all of its bytes.
  termios t;
  if (::tcgetattr(master.get(), &t) == 0) {
    t.c_iflag |= IUTF8;
    ::tcsetattr(master.get(), TCSANOW, &t);
  }
  if (auto sized = set_pty_size(master.get(), rows, cols); !sized) return failure(sized.error());
  return OpenedPty{std::move(master), name};
}

Expected<void> set_pty_size(int master_fd, uint16_t rows, uint16_t cols) {
  winsize ws{rows, cols, 0, 0};
  if (::ioctl(master_fd, TIOCSWINSZ, &ws) != 0) return failure(os_error_text(errno));
  return {};
}

Expected<std::shared_ptr<ShellProcess>> ShellProcess::start(const ShellLaunch& launch,
                                                            const std::string& slave_path,
                                                            const std::string& cwd,
                                                            const std::vector<std::string>& env) {
  std::vector<std::string> argv{launch.program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());

  // The new session comes before the file actions, so opening the terminal (without O_NOCTTY)
  // makes it the session's controlling terminal.
  platform::SpawnFileActions fa;
  posix_spawn_file_actions_addopen(&fa.fa, 0, slave_path.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&fa.fa, 0, 1);
  posix_spawn_file_actions_adddup2(&fa.fa, 0, 2);
  auto spawned = platform::spawn_child(launch.program, std::move(argv), env, fa, cwd.c_str(), true);
  VELMARO_TRY(spawned);
  pid_t pid = *spawned;

  // Nothing else reaps our children, so the pid still names the shell here.
  platform::UniqueFd pidfd(pidfd_open(pid));
  if (!pidfd.valid()) {
    int e = errno;
    ::kill(pid, SIGKILL);
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return failure(os_error_text(e));
  }
  return std::shared_ptr<ShellProcess>(new ShellProcess(pid, std::move(pidfd)));
}

ShellProcess::~ShellProcess() {
  if (!reaped_) {
    kill();
    wait();
  }
}

void ShellProcess::kill() {
  std::lock_guard lock(mu_);
  if (!reaped_) pidfd_send_signal(pidfd_.get(), SIGKILL);
}

bool ShellProcess::wait_exit_for(std::chrono::milliseconds limit) const {
  return poll_exit(pidfd_.get(), static_cast<int>(limit.count()));
}

std::optional<int64_t> ShellProcess::wait() {
  poll_exit(pidfd_.get(), -1);
  std::lock_guard lock(mu_);
  if (!reaped_) {
    int st = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &st, 0)) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (r == pid_ && WIFEXITED(st)) code_ = WEXITSTATUS(st);
  }
  return code_;
}

}  // namespace velmaro::pty

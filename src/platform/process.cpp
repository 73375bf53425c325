/*
 * Starts programs with posix_spawn and manages them until they are reaped. spawn() resolves the
 * program, makes the requested pipes and lets spawn_child() launch it; the resulting Child owns
 * the parent's pipe ends and the duty to reap. run() builds on that with a poll loop that feeds
 * stdin and collects output together, so neither side blocks the other. Once a Child has its
 * status, it sends no more signals, because the pid may by then belong to another process.
 */
#include "platform/process.h"
#include "platform/spawn_records.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "common/text.h"

namespace velmaro::platform {
namespace {

// Exit code 2 gives code 2 and signal 0; death by SIGKILL gives code -1 and signal 9.
ExitStatus from_wait_status(int st) {
  ExitStatus s;
  if (WIFEXITED(st)) s.code = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) s.signal = WTERMSIG(st);
  return s;
}

ExitStatus wait_pid(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
    // An interrupted wait is retried. Other errors give the default status, whose code -1 does not
    // count as success.
    if (errno != EINTR) return ExitStatus{};
  }
  return from_wait_status(st);
}

bool is_executable_file(const std::string& path) {
  struct stat sb;
  // The regular-file test is needed because execute permission on a folder means it may be
  // searched, not run.
  return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void set_nonblocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

std::string ExitStatus::describe() const {
  if (signal) {
    // Null for a number without an abbreviation; the text then has the number alone.
    const char* abbrev = sigabbrev_np(signal);
    return abbrev ? fmt::format("signal: {} (SIG{})", signal, abbrev)
                  : fmt::format("signal: {}", signal);
  }
  return fmt::format("exit status: {}", code);
}

Child::Child(Child&& o) noexcept {
  *this = std::move(o);
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    // A child already held here is killed and reaped first, if it still runs. Setting the source's
    // pid to -1 below keeps its destructor from ending the process just moved.
    finish();
    pid_ = std::exchange(o.pid_, -1);
    group_ = o.group_;
    status_ = o.status_;
    in_ = std::move(o.in_);
    out_ = std::move(o.out_);
    err_ = std::move(o.err_);
  }
  return *this;
}

Child::~Child() {
  finish();
}

void Child::finish() {
  in_.reset();
  out_.reset();
  err_.reset();
  // The kill comes before the blocking wait, which could otherwise last as long as the child does.
  if (pid_ > 0 && !status_) {
    kill(SIGKILL);
    wait_pid(pid_);
  }
  pid_ = -1;
}

ExitStatus Child::wait() {
  in_.reset();  // a child reading stdin to its end must see EOF
  // The status is kept, so a second call does not wait on a pid that was already reaped. Output
  // pipes are not read here: drain them first, or a child blocked on a full pipe never ends.
  if (!status_ && pid_ > 0) status_ = wait_pid(pid_);
  return status_.value_or(ExitStatus{});
}

std::optional<ExitStatus> Child::try_wait(int* error) {
  if (status_ || pid_ <= 0) return status_;
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  // waitpid answers 0 while the child runs, which leaves the status empty. An interrupted query
  // also reads as still running.
  if (r == pid_) status_ = from_wait_status(st);
  if (r < 0 && errno != EINTR) {
    if (error) *error = errno;
    // Someone else reaped it: its pid may already belong to another process, never kill it.
    if (errno == ECHILD) status_ = ExitStatus{};
  }
  return status_;
}

void Child::kill(int sig) {
  // The guard matters beyond reuse of the pid: kill(-1) would signal every process this user may
  // signal. The negative pid below addresses the group, whose id equals the child's pid because it
  // leads its own session.
  if (pid_ <= 0 || status_) return;
  if (group_)
    ::kill(-pid_, sig);
  else
    ::kill(pid_, sig);
}

void Child::detach() {
  if (pid_ > 0 && !status_) {
    // Copied so that the reaper does not depend on this object, which may be gone long before the
    // child ends.
    pid_t pid = pid_;
    std::thread([pid] { wait_pid(pid); }).detach();
  }
  pid_ = -1;
  in_.reset();
  out_.reset();
  err_.reset();
}

std::optional<std::string> find_program(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos)
    return is_executable_file(name) ? std::optional(name) : std::nullopt;
  // This process's own PATH is searched, not one set in the child's environment overrides.
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty entry means the current folder: "/a::/b" tries /a, then ".", then /b.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Expected<Child> spawn(const SpawnOptions& o) {
  if (o.argv.empty()) return failure(os_error_text(EINVAL));
  auto program = find_program(o.argv[0]);
  if (!program) {
    // Tell a missing program from one that exists but may not be run.
    bool exists =
        o.argv[0].find('/') != std::string::npos && ::access(o.argv[0].c_str(), F_OK) == 0;
    return failure(os_error_text(exists ? EACCES : ENOENT));
  }
  if (o.cwd) {
    struct stat sb;
    if (::stat(o.cwd->c_str(), &sb) != 0) return failure(os_error_text(errno));
    if (!S_ISDIR(sb.st_mode)) return failure(os_error_text(ENOTDIR));
  }

  // -1 marks an end that was never opened, so close_all can run after a failure at any point.
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe})
      for (int k = 0; k < 2; ++k)
        if (p[k] >= 0) ::close(p[k]);
  };
  if ((o.pipe_stdin && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (o.pipe_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (o.pipe_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    // Saved first, since close() may overwrite errno.
    int e = errno;
    close_all();
    return failure(os_error_text(e));
  }

  SpawnFileActions fa;
  auto* f = &fa.fa;
  // dup2 gives the child a copy without close-on-exec, while the original descriptors disappear at
  // exec.
  if (o.pipe_stdin)
    posix_spawn_file_actions_adddup2(f, in_pipe[0], 0);
  else
    posix_spawn_file_actions_addopen(f, 0, "/dev/null", O_RDONLY, 0);
  if (o.pipe_stdout)
    posix_spawn_file_actions_adddup2(f, out_pipe[1], 1);
  else
    posix_spawn_file_actions_addopen(f, 1, "/dev/null", O_WRONLY, 0);
  if (o.pipe_stderr)
    posix_spawn_file_actions_adddup2(f, err_pipe[1], 2);
  else
    posix_spawn_file_actions_addopen(f, 2, "/dev/null", O_WRONLY, 0);
  auto pid = spawn_child(*program, o.argv, child_environment(o.env), fa,
                         o.cwd ? o.cwd->c_str() : nullptr, o.new_session);
  if (!pid) {
    close_all();
    return failure(pid.error());
  }

  Child c;
  c.pid_ = *pid;
  c.group_ = o.new_session;
  if (o.pipe_stdin) {
    ::close(in_pipe[0]);
    c.in_.reset(in_pipe[1]);
  }
  // The parent must drop its copy of the write end, or reading the output would never reach EOF.
  if (o.pipe_stdout) {
    ::close(out_pipe[1]);
    c.out_.reset(out_pipe[0]);
  }
  if (o.pipe_stderr) {
    ::close(err_pipe[1]);
    c.err_.reset(err_pipe[0]);
  }
  return c;
}

Expected<pid_t> spawn_child(const std::string& program, std::vector<std::string> argv,
                            std::vector<std::string> env, SpawnFileActions& stdio, const char* cwd,
                            bool new_session) {
  // File actions run in the order they were added, so this has to follow the caller's dup2
  // actions, which still need the pipe descriptors. It changes `stdio`, so a set of actions serves
  // one start.
  posix_spawn_file_actions_addclosefrom_np(&stdio.fa, 3);
  if (cwd) posix_spawn_file_actions_addchdir_np(&stdio.fa, cwd);

  SpawnAttr attr;
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  // Blocked and ignored signals survive exec. Without this reset, the child would inherit whatever
  // this process blocks or ignores.
  posix_spawnattr_setsigmask(&attr.a, &empty);
  posix_spawnattr_setsigdefault(&attr.a, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr.a, flags);

  // These pointers refer to the strings in `argv` and `env`, which must stay unchanged until
  // posix_spawn returns. Both arrays end with a null pointer.
  std::vector<char*> argp, envp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &stdio.fa, &attr.a, argp.data(), envp.data());
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) return failure(os_error_text(rc));
  return pid;
}

Expected<RunResult> run(const RunOptions& o) {
  SpawnOptions so = o.spawn;
  so.pipe_stdin = so.pipe_stdin || !o.input.empty();
  auto started = spawn(so);
  if (!started) return failure(started.error());
  Child& child = *started;

  RunResult r;
  size_t written = 0;
  if (child.in().valid()) {
    // POLLOUT promises only some room. A blocking write of a long input could stall while the
    // child waits for its own output to be read.
    set_nonblocking(child.in().get());
    if (o.input.empty()) child.in().reset();
  }
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (o.timeout) deadline = Clock::now() + *o.timeout;
  std::optional<Clock::time_point> drain_until;  // after a kill, stop waiting for stray writers

  char buf[65536];
  for (;;) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    // The array is rebuilt each round because pipes close at different times. With stdout closed,
    // stderr takes index 0 and stdin index 1; -1 marks a pipe that is not polled.
    if (child.out().valid()) out_i = n, fds[n++] = {child.out().get(), POLLIN, 0};
    if (child.err().valid()) err_i = n, fds[n++] = {child.err().get(), POLLIN, 0};
    if (child.in().valid()) in_i = n, fds[n++] = {child.in().get(), POLLOUT, 0};
    if (n == 0) break;

    int wait_ms = -1;
    auto now = Clock::now();
    auto limit = drain_until ? drain_until : deadline;
    if (limit) {
      if (now >= *limit) {
        if (drain_until) break;
        r.timed_out = true;
        child.kill(SIGKILL);
        child.in().reset();
        // A grandchild can hold the pipes open after the kill. With a 2000 ms timeout, the loop
        // therefore ends at about 2500 ms at the latest.
        drain_until = now + std::chrono::milliseconds(500);
        continue;
      }
      // The cast rounds down, so 0.4 ms would become 0 and poll would spin; adding 1 makes it
      // wait.
      wait_ms = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(*limit - now).count() + 1);
    }
    int pr = ::poll(fds, n, wait_ms);
    if (pr < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int idx, UniqueFd& fd, std::string& into) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      // One read per round: poll reported the descriptor ready, so it does not block, and leftover
      // data makes it ready again. A result of 0 means every writer has closed.
      ssize_t got = ::read(fd.get(), buf, sizeof buf);
      if (got > 0)
        into.append(buf, static_cast<size_t>(got));
      else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        fd.reset();
    };
    drain(out_i, child.out(), r.out);
    drain(err_i, child.err(), r.err);
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = ::write(child.in().get(), o.input.data() + written, o.input.size() - written);
      // A write may take only part of the input. If 65536 of 100000 bytes went in, the next round
      // continues from there.
      if (w > 0) written += static_cast<size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == o.input.size())
        child.in().reset();
    }
  }
  // Pipes may still be open after an early break. Closing them keeps a child from blocking on a
  // full pipe during the wait.
  child.out().reset();
  child.err().reset();
  r.status = child.wait();
  return r;
}

}  // namespace velmaro::platform

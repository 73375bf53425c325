// The one way this program starts another program: argv only (never a shell), every descriptor
// close-on-exec, stdin from /dev/null unless a pipe is asked for, signal mask and dispositions
// reset in the child, optionally a new session, and the user's own environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "platform/env.h"
#include "platform/fd.h"

namespace velmaro::platform {

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0]: a path, or a program name looked up on PATH
  std::optional<std::string> cwd;
  EnvOverrides env;  // applied on top of the user's environment
  bool pipe_stdin = false;
  bool pipe_stdout = true;  // else /dev/null
  bool pipe_stderr = true;  // else /dev/null
  bool new_session = false;
};

struct ExitStatus {
  int code = -1;   // when the program exited
  int signal = 0;  // when a signal ended it
  bool success() const { return signal == 0 && code == 0; }
  std::string describe() const;  // "exit status: 2" or "signal: 9 (SIGKILL)"
};

// A started child. Destroying one that was neither waited for nor detached kills and reaps it.
class Child {
 public:
  Child() = default;
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  UniqueFd& in() { return in_; }
  UniqueFd& out() { return out_; }
  UniqueFd& err() { return err_; }

  ExitStatus wait();
  // Nullopt while the child runs. When the query itself fails, `error` (if given) gets the errno
  // value; a child that can no longer be waited for (ECHILD) counts as ended.
  std::optional<ExitStatus> try_wait(int* error = nullptr);
  // Sends `sig` to the child, or to its whole process group when it leads a new session.
  void kill(int sig);
  // Lets the child run on; a background thread reaps it when it ends.
  void detach();

 private:
  friend Expected<Child> spawn(const SpawnOptions&);
  void finish();  // kill and reap a child nobody waited for
  pid_t pid_ = -1;
  bool group_ = false;
  std::optional<ExitStatus> status_;
  UniqueFd in_, out_, err_;
};

// Starts a program. The error is "<system message> (os error N)", e.g. for a missing program.
Expected<Child> spawn(const SpawnOptions& options);

struct RunOptions {
  SpawnOptions spawn;
  std::string input;  // written to stdin (a pipe is used when non-empty)
  std::optional<std::chrono::milliseconds> timeout;
};

struct RunResult {
  ExitStatus status;
  std::string out, err;
  bool timed_out = false;  // the child was killed at the time limit
};

// Starts a program, feeds its input, drains stdout and stderr concurrently and waits for it.
Expected<RunResult> run(const RunOptions& options);

// PATH search in-process (what a shell's lookup or `where` would find); nullopt when missing.
std::optional<std::string> find_program(const std::string& name);

}  // namespace velmaro::platform

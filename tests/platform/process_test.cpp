/*
 * Starts real programs and checks what comes back: their output, how they ended, and the signals,
 * descriptors and environment they began with. Most tests go through run, which feeds the input,
 * collects both outputs and can enforce a time limit; the last one uses spawn and the child object
 * it returns. The programs are common shell tools, and /proc is read for the state of the child.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <cstdlib>

using namespace velmaro;
using namespace velmaro::platform;
using namespace std::chrono_literals;

namespace {

// A failed start is recorded and gives an empty result, so the caller's checks go on without
// reading the value of an error.
RunResult run_ok(std::vector<std::string> argv, std::string input = {}) {
  RunOptions o;
  o.spawn.argv = std::move(argv);
  o.input = std::move(input);
  auto r = run(o);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? *r : RunResult{};
}

}  // namespace

TEST(Process, ArgvIsPassedVerbatimNeverThroughAShell) {
  // printf repeats its format for each further argument, so every argument appears unchanged
  // before its own bar.
  auto r = run_ok({"printf", "%s|", "a b", "$(echo x)", "; rm -rf /", "*"});
  EXPECT_EQ(r.out, "a b|$(echo x)|; rm -rf /|*|");
  EXPECT_TRUE(r.status.success());
}

TEST(Process, StdoutAndStderrAreDrainedTogetherAndExitCodesReported) {
  // Each stream far larger than a pipe buffer: draining one at a time would deadlock.
  auto r = run_ok({"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; exit 3"});
  EXPECT_EQ(r.out.size(), 300000u);
  EXPECT_EQ(r.err.size(), 300000u);
  EXPECT_EQ(r.status.code, 3);
  EXPECT_EQ(r.status.describe(), "exit status: 3");

  auto k = run_ok({"sh", "-c", "kill -TERM $$"});
  EXPECT_EQ(k.status.signal, SIGTERM);
  EXPECT_EQ(k.status.describe(), "signal: 15 (SIGTERM)");
}

TEST(Process, StdinIsEmptyUnlessInputIsGiven) {
  EXPECT_EQ(run_ok({"cat"}).out, "");
  // Larger than a usual pipe buffer: cat writes back while it is still being fed, so input and
  // output must be served together.
  std::string big(200000, 'x');
  EXPECT_EQ(run_ok({"cat"}, big).out, big);
}

TEST(Process, ChildStartsWithDefaultSignalsAndNoInheritedDescriptors) {
  ::signal(SIGPIPE, SIG_IGN);                  // as the program does
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 3);
  auto r = run_ok({"sh", "-c",
                   "grep -E '^(SigIgn|SigBlk)' /proc/self/status; ls /proc/self/fd | sort -n | "
                   "tr '\\n' ' '"});
  ::close(leaked);
  // Signals 1-31 only: the C library reserves a few real-time ones for itself.
  auto mask = [&](const char* field) {
    // The field name, colon and tab take 8 characters, and 16 hex digits follow. Signal n is bit n
    // - 1, so an ignored SIGPIPE (13) would show as 0x1000. A field that isn't found gives all
    // ones and fails.
    auto at = r.out.find(field);
    return at == std::string::npos ? ~0ull : std::stoull(r.out.substr(at + 8, 16), nullptr, 16);
  };
  EXPECT_EQ(mask("SigIgn:\t") & 0x7FFFFFFFull, 0u) << r.out;
  EXPECT_EQ(mask("SigBlk:\t") & 0x7FFFFFFFull, 0u) << r.out;
  // 0-2 and the one ls opens for the listing; nothing of ours.
  EXPECT_EQ(r.out.substr(r.out.rfind('\n') + 1), "0 1 2 3 ") << r.out;
}

TEST(Process, ForcedVariablesAreRestoredAndOverridesApplied) {
  ::setenv("VELMARO_TEST_USER", "mine", 1);
  ::unsetenv("VELMARO_TEST_ABSENT");
  // The forced values hold in this process only; the child must see "mine" and an unset variable.
  force_env("VELMARO_TEST_USER", "forced");
  force_env("VELMARO_TEST_ABSENT", "forced");
  EXPECT_STREQ(std::getenv("VELMARO_TEST_USER"), "forced");

  RunOptions o;
  o.spawn.argv = {"sh", "-c",
                  "echo \"$VELMARO_TEST_USER|${VELMARO_TEST_ABSENT-unset}|$EXTRA|${HOME+home}\""};
  o.spawn.env = {{"EXTRA", "x"}, {"HOME", std::nullopt}};
  auto r = run(o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out, "mine|unset|x|\n");
}

TEST(Process, TimeLimitKillsTheWholeSession) {
  RunOptions o;
  // The background sleep keeps the output pipe open, so killing the shell alone could leave the
  // reader waiting for 30 seconds.
  o.spawn.argv = {"sh", "-c", "sleep 30 & sleep 30; echo never"};
  o.spawn.new_session = true;
  o.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto r = run(o);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->status.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Process, StartFailuresAreOsErrorTexts) {
  RunOptions o;
  o.spawn.argv = {"velmaro-no-such-program"};
  auto r = run(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");

  o.spawn.argv = {"true"};
  o.spawn.cwd = "/no/such/dir";
  EXPECT_EQ(run(o).error(), "No such file or directory (os error 2)");

  EXPECT_TRUE(find_program("sh").has_value());
  EXPECT_FALSE(find_program("velmaro-no-such-program").has_value());
}

TEST(Process, ChildObjectsAreReapedAndDetachable) {
  SpawnOptions so;
  so.argv = {"sleep", "30"};
  pid_t pid;
  {
    auto c = spawn(so);
    ASSERT_TRUE(c.ok());
    pid = c->pid();
  }  // destroyed unwaited: killed and reaped
  // Signal 0 only asks whether the process exists. A killed but unreaped child would still be
  // found, so -1 shows both steps.
  EXPECT_EQ(::kill(pid, 0), -1);

  so.argv = {"true"};
  auto d = spawn(so);
  ASSERT_TRUE(d.ok());
  d->detach();
}

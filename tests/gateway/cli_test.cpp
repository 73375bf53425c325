// The gateway tool runner against small script tools: its answers, its four error forms, where it
// runs and what it hands the tool.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>

#include "fixture.h"

using namespace velmaro;
using namespace velmaro::gateway;
using namespace velmaro::gwtest;

namespace {

// Each test writes a small shell script into its own folder, runs it through run_gateway_cli on
// the real Linux system ops, and compares the answer or the error with a literal text. The script
// goes to the same tool.sh each time, so one has to be run before the next is written. Unless a
// test passes a home of its own, the context falls back to the gwhome folder of the fixture.
class GatewayCli : public GatewayTest {
 protected:
  std::unique_ptr<platform::SystemOps> ops_ = platform::make_linux_system_ops();

  std::string tool(const std::string& body) {
    return put("tool.sh", "#!/bin/sh\n" + body + "\n", 0755);
  }
  Expected<std::string> run(const std::string& exe, std::vector<std::string> args,
                            uint64_t timeout_ms = 30000, std::string home = {}) {
    return run_gateway_cli(context(*ops_, home), exe, args, timeout_ms);
  }
};

// Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so ESRCH
// shows that the process was reaped as well as killed.
bool process_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

TEST_F(GatewayCli, AnswersAndFailuresCarryTheExactTexts) {
  // The text is compared with the answer when ok is set and with the error otherwise. Failures
  // quote the streams trimmed and leave out an empty one; death by a signal counts as 128 plus its
  // number, so kill -9 gives 137.
  struct Case {
    std::string body;
    std::vector<std::string> args;
    bool ok;
    std::string text;
  } cases[] = {
      {"printf ' 1.4.0\\n'", {"--version"}, true, " 1.4.0\n"},  // not trimmed
      {"exit 3", {"stop"}, false, R"(gateway CLI ["stop"] exited with code 3: )"},
      {"echo ' out '; echo ' err ' >&2; exit 2",
       {"start"},
       false,
       R"(gateway CLI ["start"] exited with code 2: stdout=out, stderr=err)"},
      {"echo oops >&2; exit 1",
       {"status", "--json"},
       false,
       R"(gateway CLI ["status", "--json"] exited with code 1: stderr=oops)"},
      {"printf 'ok\\377'", {"--version"}, true, ""},  // not UTF-8: empty
      {"kill -9 $$", {"stop"}, false, R"(gateway CLI ["stop"] exited with code 137: )"},
  };
  for (const auto& c : cases) {
    auto r = run(tool(c.body), c.args);
    ASSERT_EQ(r.ok(), c.ok) << c.body << (r.ok() ? *r : r.error());
    EXPECT_EQ(r.ok() ? *r : r.error(), c.text) << c.body;
  }
}

TEST_F(GatewayCli, LongErrorOutputIsQuotedUpTo500Characters) {
  // The character takes three bytes in UTF-8, so the 500 kept are 1500 of 1800 bytes. A limit
  // counted in bytes would stop after 166 characters and split the next.
  auto r = run(tool("i=0; while [ $i -lt 600 ]; do printf '错'; i=$((i+1)); done >&2; exit 1"),
               {"uninstall"});
  ASSERT_FALSE(r.ok());
  std::string want = R"(gateway CLI ["uninstall"] exited with code 1: stderr=)";
  for (int i = 0; i < 500; ++i) want += "错";
  EXPECT_EQ(r.error(), want + "...(truncated)");
}

TEST_F(GatewayCli, MissingToolFailsToSpawnWithItsFolder) {
  std::string home = path("gwhome");
  auto r = run(path("nothing-here.exe"), {"status", "--json"}, 30000, home);
  ASSERT_FALSE(r.ok());
  // The folder named is the home the tool would have run in, not the one it was looked for in.
  EXPECT_EQ(r.error(), R"(spawn gateway CLI ["status", "--json"] failed (cwd=)" + home +
                           "): No such file or directory (os error 2)");
}

TEST_F(GatewayCli, ToolPassingItsLimitIsKilledAndReaped) {
  // With exec the sleep takes over the shell's pid, so the pid in the file is that of the process
  // that has to be killed.
  std::string exe = tool("echo $$ > \"" + path("pid") + "\"\nexec sleep 30");
  auto r = run(exe, {"--version"}, 300);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), R"(gateway CLI ["--version"] timed out after 300ms)");
  pid_t pid = std::stoi(slurp(path("pid")));
  EXPECT_TRUE(process_gone(pid)) << "neither running nor left as a zombie";
}

TEST_F(GatewayCli, RunsInTheHomeElseInTheTemporaryFolder) {
  std::string exe = tool("pwd");
  // A missing home is created and used.
  std::string home = path("a/b/Velmaro");
  auto r = run(exe, {}, 30000, home);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, home + "\n");
  // A home that is a file cannot be: the temporary folder stands in.
  std::string blocked = put("blocked", "x");
  r = run(exe, {}, 30000, blocked);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, path("tmp") + "\n");
}

TEST_F(GatewayCli, ToolGetsNoPackagerVariableAndNoInput) {
  ::setenv("PKG_EXECPATH", "/snapshot/app", 1);
  ::setenv("GATEWAY_TEST_MARK", "kept", 1);
  // The form without a colon prints "unset" only for a variable that is absent, so passing it on
  // empty would fail too. The mark shows that the rest of the environment gets through.
  auto r =
      run(tool("echo \"[${PKG_EXECPATH-unset}] $GATEWAY_TEST_MARK\"; readlink /proc/self/fd/0"),
          {"status"});
  ::unsetenv("PKG_EXECPATH");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "[unset] kept\n/dev/null\n");
}

TEST_F(GatewayCli, LargeOutputOnBothStreamsDoesNotStall) {
  // The script fills stdout before it writes to stderr, each with far more than a pipe usually
  // holds. A runner that read one stream to its end before the other would block here together
  // with the tool.
  auto r = run(tool("head -c 1048576 /dev/zero | tr '\\0' x; head -c 1048576 /dev/zero >&2"),
               {"status"}, 60000);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->size(), 1048576u);
}

TEST_F(GatewayCli, ADaemonHoldingThePipesDoesNotHoldTheRun) {
  // "start" leaves a daemon behind that inherited stdout; the run still ends with the tool.
  std::string exe = tool("sleep 30 &\necho $! > \"" + path("daemon") + "\"\necho started");
  auto begin = std::chrono::steady_clock::now();
  auto r = run(exe, {"start"}, 30000);
  // The time is taken and the daemon killed before the assertions, since a failing ASSERT returns
  // at once and would leave the sleep running.
  auto took = std::chrono::steady_clock::now() - begin;
  ::kill(std::stoi(slurp(path("daemon"))), SIGKILL);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "started\n");
  // The daemon's sleep and the run's limit are both 30 seconds, so a run that waited for the pipes
  // to close would land well above 10.
  EXPECT_LT(took, std::chrono::seconds(10)) << "waited for the daemon instead of the tool";
}

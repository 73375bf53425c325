// The gateway routines on the `linux` mechanisms with real processes: copies of sleep and sh
// named gateway-installer.exe stand for running gateways; a fake systemctl answers for the user
// units. These tests share the machine's process table, so CTest runs them one at a time.
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "common/error_of.h"
#include "common/text.h"
#include "fixture.h"
#include "platform/process.h"

using namespace velmaro;
using namespace velmaro::gateway;
using namespace velmaro::gwtest;

namespace {

// The state letter of /proc/<pid>/stat, '-' when the process is gone.
char proc_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold spaces or a ')', so the last one is taken. In "42 (sh)
  // S 1" it is at index 6 and the letter two further on, at 8.
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '-' : stat[close + 2];
}

// A zombie counts as dead: a killed child of the test keeps its /proc entry until it is reaped.
bool alive(pid_t pid) {
  char s = proc_state(pid);
  return s != '-' && s != 'Z';
}

class LinuxGateway : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ops_ = platform::make_linux_system_ops({.clock = &clock_});
  }
  void TearDown() override {
    children_.clear();  // kills and reaps what is left
    GatewayTest::TearDown();
  }

  // Starts a copy of `program` named gateway-installer.exe in `folder` with `args`.
  platform::Child& start_gateway(const std::string& folder, const std::string& program,
                                 std::vector<std::string> args) {
    std::string exe = path(folder) + "/gateway-installer.exe";
    fs::create_directories(path(folder));
    // A copy and not a link, because /proc/<pid>/exe shows the resolved file and a link would show
    // the original program's name.
    fs::copy_file(program, exe, fs::copy_options::overwrite_existing);
    args.insert(args.begin(), exe);
    auto c = platform::spawn({.argv = args, .pipe_stdout = false, .pipe_stderr = false});
    EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error());
    children_.push_back(std::move(*c));
    // The exec may not have happened yet: wait until /proc shows the new image.
    pid_t pid = children_.back().pid();
    for (int i = 0; i < 2000; ++i) {
      char buf[4096];
      ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf);
      // readlink adds no terminating zero, so the string is built from n; n is -1 when the link
      // cannot be read. Before the exec the link still names the test program.
      if (n > 0 && std::string(buf, static_cast<size_t>(n)) == exe) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The reference points into children_: another start_gateway may move the elements and leave
    // it dangling, so use it before starting the next one.
    return children_.back();
  }

  Context ctx() { return context(*ops_); }

  FakeClock clock_;
  std::unique_ptr<platform::SystemOps> ops_;
  std::vector<platform::Child> children_;
};

}  // namespace

TEST_F(LinuxGateway, HomeIsTheDefaultFolderWithAnExeElseARunningGatewaysFolder) {
  start_gateway("elsewhere", "/bin/sleep", {"30"});
  EXPECT_EQ(resolve_gateway_home(*ops_), path("elsewhere"));
  EXPECT_EQ(find_running_gateway_exe(*ops_), path("elsewhere/gateway-installer.exe"));

  // The gateway in elsewhere still runs, but a file of the right name in the default folder now
  // decides. Plain text is enough for it.
  put("local/Velmaro/gateway-installer.exe", "installed");
  EXPECT_EQ(resolve_gateway_home(*ops_), install_dir());
}

TEST_F(LinuxGateway, PackagedHomeIsThePackagesGatewayFolderAndDefaultsOtherwise) {
  EXPECT_EQ(resolve_gateway_home(*ops_), install_dir());
  put("pkg/gateway/gateway-installer.exe", "bundled");
  put("pkg/velmaro", "app");
  auto packaged = platform::make_linux_system_ops(
      {.package_family = "Quorvel_x1", .own_exe = path("pkg/velmaro")});
  EXPECT_EQ(resolve_gateway_home(*packaged), path("pkg/gateway"));
  // Both copies exist now, and the one beside the executable wins over the gateway subfolder.
  put("pkg/gateway-installer.exe", "bundled at the root");
  EXPECT_EQ(resolve_gateway_home(*packaged), path("pkg"));
}

TEST_F(LinuxGateway, ConcurrentFirstCallersShareOneResolution) {
  // Passes the process queries on to the real Linux mechanisms and counts the lookups of the
  // running gateway. The other methods do nothing or answer that nothing was found, so the test
  // stops and deletes nothing through them.
  struct CountingOps : platform::SystemOps {
    CountingOps() : SystemOps({}), inner(platform::make_linux_system_ops()) {}
    std::unique_ptr<platform::SystemOps> inner;
    std::atomic<int> lookups{0};
    std::vector<uint32_t> gateway_pids() override { return inner->gateway_pids(); }
    std::optional<std::string> running_gateway_exe() override {
      ++lookups;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // widen the race
      return inner->running_gateway_exe();
    }
    bool process_alive(uint32_t p) override { return inner->process_alive(p); }
    void kill_gateway_trees() override {}
    void kill_process(uint32_t) override {}
    bool task_exists(std::string_view) override { return false; }
    void end_task(std::string_view) override {}
    bool delete_task(std::string_view) override { return false; }
    std::optional<std::string> task_definition(std::string_view) override { return {}; }
    bool service_exists(std::string_view) override { return false; }
    void stop_service(std::string_view) override {}
    std::optional<std::string> login_entry(std::string_view) override { return {}; }
    bool delete_login_entry(std::string_view) override { return false; }
    Expected<bool> gateway_autostart_registered() override { return false; }
    Expected<void> open_store_address(const std::string&) override { return {}; }
  };
  auto counting = std::make_unique<CountingOps>();
  // Ownership moves away on the next line, so this plain pointer is kept to read the counter; it
  // stays valid as long as these ops remain installed.
  CountingOps* seen = counting.get();
  platform::install_system_ops(std::move(counting));
  start_gateway("running", "/bin/sleep", {"30"});

  std::vector<std::string> homes(8);
  std::vector<std::thread> callers;
  for (auto& h : homes) callers.emplace_back([&h] { h = gateway_home(); });
  for (auto& t : callers) t.join();
  for (const auto& h : homes) EXPECT_EQ(h, path("running"));
  EXPECT_EQ(seen->lookups.load(), 1);
}

TEST_F(LinuxGateway, ForceStopKillsTheGatewayAndItsChildAndHoldsOffTheUnits) {
  fake_tools({"systemctl"});
  // Exit code 0 goes only to `--user cat quorvel-gateway.service`. The stop call therefore fails
  // too, and force_stop_gateway must still return true.
  answer("systemctl", "[ \"$2\" = cat ] && [ \"$3\" = quorvel-gateway.service ] && exit 0; exit 1");
  // The shell writes its child's pid to a file and waits, so both stay alive. The child runs under
  // the name sleep, so a search by the gateway's name misses it and it has to be killed as part of
  // the tree.
  auto& gw = start_gateway("gw", "/bin/dash",
                           {"-c", "sleep 300 & echo $! > \"" + path("child") + "\"; wait"});
  // The redirection creates the file before echo fills it, so existing is not enough.
  while (!exists(path("child")) || slurp(path("child")).empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pid_t child = std::stoi(slurp(path("child")));
  ASSERT_TRUE(is_gateway_running(ctx()));

  // Real waits: a killed process takes a moment to become a zombie.
  auto real_ops = platform::make_linux_system_ops();
  EXPECT_TRUE(force_stop_gateway(context(*real_ops)));
  // On a busy machine a killed process can still show as running for a moment.
  for (int i = 0; i < 2000 && (alive(gw.pid()) || alive(child)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(alive(gw.pid()));
  EXPECT_FALSE(alive(child));
  EXPECT_EQ(slurp(path("gwhome/.gateway-stop-flag")), "1");
  EXPECT_EQ(call_lines(), (std::vector<std::string>{
                              "systemctl --user cat quorvel-gateway-autostart.service",
                              "systemctl --user cat quorvel-gateway.service",
                              "systemctl --user stop quorvel-gateway.service",
                          }));
}

TEST_F(LinuxGateway, AnUnreapedGatewayCountsAsGone) {
  auto& gw = start_gateway("gw", "/bin/sleep", {"30"});
  ASSERT_EQ(list_gateway_pids(ctx()), std::vector<uint32_t>{static_cast<uint32_t>(gw.pid())});
  ::kill(gw.pid(), SIGKILL);
  while (proc_state(gw.pid()) != 'Z') std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(is_gateway_running(ctx()));
  // With just a zombie left there is nothing to stop, which counts as success.
  EXPECT_TRUE(force_stop_gateway(ctx()));
  EXPECT_EQ(find_running_gateway_exe(*ops_), std::nullopt);
}

// A process that ends and is reaped between the opening of its stat and the read makes the read
// fail; the scan must pass over it. Short-lived children churn beside the scans to hit that window.
TEST_F(LinuxGateway, ProcessesEndingDuringTheScanAreSkipped) {
  auto& gw = start_gateway("gw", "/bin/sleep", {"30"});
  std::atomic<bool> stop{false};
  std::vector<std::thread> churn;
  for (int i = 0; i < 4; ++i)
    churn.emplace_back([&] {
      while (!stop) {
        pid_t pid = ::fork();
        // _exit ends the child without running the exit handlers or flushing the stream buffers it
        // copied from the test program.
        if (pid == 0) ::_exit(0);
        // Reaping at once makes the /proc entry vanish and not linger as a zombie, which is the
        // moment the scans must meet. A failed fork gives -1 and is skipped.
        if (pid > 0) ::waitpid(pid, nullptr, 0);
      }
    });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int scans = 0;
  while (std::chrono::steady_clock::now() < until) {
    ++scans;
    std::vector<uint32_t> pids;
    EXPECT_NO_THROW(pids = list_gateway_pids(ctx())) << "scan " << scans;
    if (pids != std::vector<uint32_t>{static_cast<uint32_t>(gw.pid())}) {
      // Leaves the loop and not the test: the threads must still be stopped and joined, as
      // destroying a joinable std::thread ends the program.
      ADD_FAILURE() << "scan " << scans << " found " << pids.size() << " gateways";
      break;
    }
  }
  stop = true;
  for (auto& t : churn) t.join();
}

TEST_F(LinuxGateway, CopyReplacesARunningExecutableInTheFirstAttempt) {
  auto& gw = start_gateway("gw", "/bin/sleep", {"30"});
  std::string dest = path("gw/gateway-installer.exe");
  std::string src = put("new/gateway-installer.exe", "new gateway build", 0755);
  // UTIME_OMIT leaves the access time alone. The uneven nanoseconds in the modification time show
  // below whether the copy keeps the time in full and not just the seconds.
  struct timespec old_time[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ::utimensat(AT_FDCWD, src.c_str(), old_time, 0);

  // Linux refuses to open a running executable for writing, so the new file has to take over the
  // name while the old process keeps its own file.
  EXPECT_EQ(error_of(copy_with_retries(ctx(), src, dest)), std::nullopt);
  EXPECT_EQ(slurp(dest), "new gateway build");
  struct stat d;
  ASSERT_EQ(::stat(dest.c_str(), &d), 0);
  EXPECT_EQ(d.st_mode & 0777, 0755u);
  EXPECT_EQ(d.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(d.st_mtim.tv_nsec, 123456789);
  EXPECT_TRUE(alive(gw.pid()));
  EXPECT_EQ(clock_.slept().count(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(path("gw")), fs::directory_iterator()), 1)
      << "no temporary sibling left";
}

TEST_F(LinuxGateway, CopyFailuresNeverLoseTheInstalledExecutable) {
  // A missing source: five attempts, the installed file untouched, nothing moved aside.
  std::string dest = put("gw/gateway-installer.exe", "installed");
  auto err = error_of(copy_with_retries(ctx(), path("missing.exe"), dest));
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, "copy attempt 5 failed: No such file or directory (os error 2)");
  EXPECT_EQ(slurp(dest), "installed");
  EXPECT_FALSE(exists(path("gw/gateway-installer.old.exe")));
  // One pause of 600 ms for each of the five attempts, the last included: 3000 ms.
  EXPECT_EQ(clock_.slept(), std::chrono::milliseconds(5 * 600));

  // Something in the way that cannot be replaced in place is moved aside for the new copy.
  std::string blocked = path("gw2/gateway-installer.exe");
  // A folder with content cannot be replaced by renaming a file over it, which forces the second
  // way.
  fs::create_directories(blocked + "/inside");
  std::string src = put("new.exe", "new");
  EXPECT_EQ(error_of(copy_with_retries(ctx(), src, blocked)), std::nullopt);
  EXPECT_EQ(slurp(blocked), "new");
  // What stood in the way is kept under the .old name with its content.
  EXPECT_TRUE(fs::is_directory(path("gw2/gateway-installer.old.exe/inside")));
}

TEST_F(LinuxGateway, CheckServiceLooksForTheLoginEntryAndTheTaskUnits) {
  fake_tools({"systemctl"});
  auto ctx_ = ctx();
  EXPECT_EQ(*check_service(ctx_), false);

  answer("systemctl", "[ \"$3\" = quorvel-gateway-dev-autostart.service ] && exit 0; exit 1");
  EXPECT_EQ(*check_service(ctx_), true);

  // The units are missing again, so the true below can come only from the desktop entry.
  answer("systemctl", "exit 1");
  put("config/autostart/quorvel-gateway.desktop",
      "[Desktop Entry]\nExec=/opt/gw/gateway-installer.exe\n");
  EXPECT_EQ(*check_service(ctx_), true);
}

TEST_F(LinuxGateway, AnUnpackagedBuildReportsNoPackageAndStagesNothing) {
  MsixInfo info = msix_info(*ops_);
  EXPECT_FALSE(info.is_msix);
  EXPECT_EQ(info.package_family_name, "");
  auto staged = stage_bundled_gateway_installer(ctx());
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error(), "not an MSIX install");
  // Staging is refused before the install folder is even created.
  EXPECT_FALSE(exists(install_dir()));
}

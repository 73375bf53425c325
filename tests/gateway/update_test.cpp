// The update check and the upgrade of the installed gateway by the in-package one, on the
// `windows-tools` mechanisms with a package identity: copies of the fake gateway tool stand for
// the package's, the staged and the installed gateway.
#include <thread>

#include "fixture.h"

using namespace velmaro;
using namespace velmaro::gateway;
using namespace velmaro::gwtest;

namespace {

class GatewayUpdate : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    fake_tools({"tasklist", "taskkill", "sc", "schtasks", "reg", "powershell"});
    put("pkg/velmaro.exe", "app");
    packaged_ = platform::make_windows_tools_system_ops(
        {.clock = &clock_, .package_family = "Quorvel_1", .own_exe = path("pkg/velmaro.exe")});
  }

  // The package's gateway: `version` built in, so every copy of it reports that version.
  void package_gateway(const std::string& version) {
    std::string p = fake_gateway("pkg/gateway-installer.exe");
    std::string text = slurp(p);
    text.replace(text.find("built_in_version=\"\""), 19, "built_in_version=\"" + version + "\"");
    put("pkg/gateway-installer.exe", text, 0755);
  }
  // An installed gateway reporting `version` from the file beside it (so a copy of the
  // package's plain fake over it keeps reporting it).
  void installed_gateway(const std::string& version, const std::string& home = "gwhome") {
    fake_gateway(home + "/gateway-installer.exe");
    put(home + "/status.txt", "{\"installed\":true,\"running\":true}\n");
    put(home + "/version.txt", version + "\n");
  }
  std::string check() { return check_bundled_gateway_update(context(*packaged_)).dump(); }
  std::string upgrade(const std::string& home = {}) {
    return upgrade_bundled_gateway(context(*packaged_, home),
                                   [this](int p) { events_.push_back(p); })
        .dump();
  }

  FakeClock clock_;
  std::unique_ptr<platform::SystemOps> packaged_;
  std::vector<int> events_;
};

}  // namespace

TEST_F(GatewayUpdate, CheckAnswersEachOutcomeWithItsOwnKeys) {
  fake_gateway("pkg/gateway-installer.exe");
  const std::string exe = path("gwhome/gateway-installer.exe");
  struct Case {
    const char *installed, *bundled;  // installed nullptr: none
    std::string want;
  } cases[] = {
      {"1.4.0", "1.5.0",
       R"({"ok":true,"hasUpdate":true,"reason":"update_available","installedVersion":"1.4.0","bundledVersion":"1.5.0","installedExe":")" +
           exe + R"(","running":true,"source":"file"})"},
      {"1.4.0", "1.4.0",
       R"({"ok":true,"hasUpdate":false,"reason":"up_to_date","installedVersion":"1.4.0","bundledVersion":"1.4.0","installedExe":")" +
           exe + R"(","running":true,"source":"file"})"},
      {"", "1.5.0",
       R"({"ok":true,"hasUpdate":true,"reason":"update_available","installedVersion":null,"bundledVersion":"1.5.0","installedExe":")" +
           exe + R"(","running":true,"source":"file"})"},
      {"0.0.1", "",
       R"({"ok":true,"hasUpdate":false,"reason":"up_to_date","installedVersion":"0.0.1","bundledVersion":"","installedExe":")" +
           exe + R"(","running":true,"source":"file"})"},
      {nullptr, "1.5.0",
       R"({"ok":true,"hasUpdate":false,"reason":"not_installed","installedVersion":null,"bundledVersion":"1.5.0","installedExe":")" +
           exe + R"(","running":false})"},
  };
  for (const auto& c : cases) {
    fs::remove_all(path("gwhome"));
    if (c.installed) installed_gateway(c.installed);
    put("local/Velmaro/version.txt", c.bundled);  // beside the staged copy
    EXPECT_EQ(check(), c.want) << (c.installed ? c.installed : "none");
  }

  // Not packaged: the probe stops at the staging.
  auto plain = platform::make_windows_tools_system_ops({.clock = &clock_});
  EXPECT_EQ(check_bundled_gateway_update(context(*plain)).dump(),
            R"({"ok":false,"hasUpdate":false,"stage":"probe","error":"not an MSIX install"})");
}

TEST_F(GatewayUpdate, UpgradeReplacesStartsAndVerifiesThenIsUpToDate) {
  package_gateway("1.5.0");
  installed_gateway("1.4.0");
  EXPECT_EQ(
      upgrade(),
      R"({"ok":true,"action":"upgraded","from":"1.4.0","to":"1.5.0","verified":true,"verifiedVersion":"1.5.0"})");
  EXPECT_EQ(events_, (std::vector<int>{0, 100}));
  EXPECT_EQ(slurp(path("gwhome/gateway-installer.exe")), slurp(path("pkg/gateway-installer.exe")));
  EXPECT_EQ(slurp(path("gwhome/calls.txt")), "status --json\n--version\nstop\nstart\n--version\n");
  EXPECT_FALSE(exists(path("gwhome/.gateway-stop-flag")));

  // The slot was given back: the next call runs, and finds nothing to do.
  EXPECT_EQ(
      upgrade(),
      R"({"ok":true,"action":"none","reason":"up_to_date","installedVersion":"1.5.0","bundledVersion":"1.5.0"})");

  // Nothing installed, or installed where the package manager owns it.
  fs::remove_all(path("gwhome"));
  EXPECT_EQ(upgrade(), R"({"ok":true,"action":"none","reason":"not_installed"})");
  installed_gateway("1.4.0", "Program Files/WindowsApps/Quorvel/gw");
  EXPECT_EQ(
      upgrade(path("Program Files/WindowsApps/Quorvel/gw")),
      R"({"ok":true,"action":"none","reason":"managed_by_package","installedVersion":"1.4.0","bundledVersion":"1.5.0"})");
  EXPECT_EQ(events_, (std::vector<int>{0, 100}));
}

TEST_F(GatewayUpdate, ASecondUpgradeWhileOneRunsAnswersInProgress) {
  package_gateway("1.5.0");
  installed_gateway("1.4.0");
  // The installed gateway's "stop" holds the first upgrade until the test lets it go.
  put("gwhome/on-stop.sh",
      "for i in $(seq 1200); do [ -f \"$dir/release\" ] && break; sleep 0.05; done\n");
  std::string first;
  std::thread t([&] { first = upgrade(); });
  for (int i = 0; i < 1200 && slurp(path("gwhome/calls.txt")).find("stop") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(upgrade_bundled_gateway(context(*packaged_), [](int) {}).dump(),
            R"({"ok":true,"action":"none","reason":"in_progress"})");
  put("gwhome/release", "");
  t.join();
  EXPECT_EQ(
      first,
      R"({"ok":true,"action":"upgraded","from":"1.4.0","to":"1.5.0","verified":true,"verifiedVersion":"1.5.0"})");
}

TEST_F(GatewayUpdate, FailedStagesAnswerTheirStageAndFreeTheSlot) {
  package_gateway("1.5.0");
  installed_gateway("1.4.0");
  const std::string old_exe = slurp(path("gwhome/gateway-installer.exe"));

  // The staged installer vanishes after the probe: five copies fail, the old gateway starts.
  put("gwhome/on-stop.sh", "rm -f '" + install_dir() + "/gateway-installer.exe'\n");
  EXPECT_EQ(
      upgrade(),
      R"J({"ok":false,"stage":"copy","error":"copy attempt 5 failed: No such file or directory (os error 2)","from":"1.4.0","to":"1.5.0"})J");
  EXPECT_EQ(events_, (std::vector<int>{0, 100}));
  EXPECT_EQ(slurp(path("gwhome/gateway-installer.exe")), old_exe);
  EXPECT_EQ(slurp(path("gwhome/calls.txt")), "status --json\n--version\nstop\nstart\n");
  fs::remove(path("gwhome/on-stop.sh"));

  // A copy that keeps reporting the old version: twenty checks on the clock, then "verify".
  fs::remove(path("gwhome/calls.txt"));
  fake_gateway("pkg/gateway-installer.exe");  // reads the version beside whichever copy runs
  put("local/Velmaro/version.txt", "1.5.0");
  auto slept_before = clock_.slept();
  EXPECT_EQ(
      upgrade(),
      R"J({"ok":false,"stage":"verify","error":"gateway --version did not report the new version within 6s (expected 1.5.0)","from":"1.4.0","to":"1.5.0"})J");
  EXPECT_EQ(clock_.slept() - slept_before, std::chrono::milliseconds(20 * 300));
  std::string calls = slurp(path("gwhome/calls.txt"));
  size_t versions = 0;
  for (size_t at = 0; (at = calls.find("--version", at)) != std::string::npos; ++at) ++versions;
  EXPECT_EQ(versions, 1u + 20u);

  // An empty in-package version, and a failing probe.
  put("local/Velmaro/version.txt", "");
  EXPECT_EQ(
      upgrade(),
      R"J({"ok":false,"stage":"probe","error":"bundled gateway version was empty (CLI --version on bundled installer failed)"})J");
  put("gwhome/exit-code.txt", "3");
  EXPECT_EQ(
      upgrade(),
      R"({"ok":false,"stage":"probe","error":"gateway CLI [\"status\", \"--json\"] exited with code 3: stdout={\"installed\":true,\"running\":true}"})");
}

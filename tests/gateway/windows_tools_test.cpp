// The gateway routines on the `windows-tools` mechanisms: fake tasklist, taskkill, sc, schtasks,
// reg and powershell first on PATH record every command line and answer from the test's snippets.
#include "fixture.h"

using namespace velmaro;
using namespace velmaro::gateway;
using namespace velmaro::gwtest;

namespace {

// The expected script, compared as one whole argument. The leading line feed, the indentation and
// the eight trailing spaces all count, so reformatting this text breaks the test. The script
// reports INSTALLED when either the Run value or one of the two scheduled tasks exists.
const char* kPresenceScript =
    "\n"
    "        $runKey = 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'\n"
    "        $val = Get-ItemProperty -Path $runKey -Name 'quorvel-gateway' -ErrorAction "
    "SilentlyContinue\n"
    "        $hasRunKey = $null -ne $val\n"
    "        $hasTask = $false\n"
    "        foreach ($name in @('quorvel-gateway-autostart', 'quorvel-gateway-dev-autostart')) {\n"
    "            & schtasks.exe /Query /TN $name *> $null\n"
    "            if ($LASTEXITCODE -eq 0) { $hasTask = $true }\n"
    "        }\n"
    "        if ($hasRunKey -or $hasTask) {\n"
    "            Write-Output 'INSTALLED'\n"
    "        } else {\n"
    "            Write-Output 'NOT_INSTALLED'\n"
    "        }\n"
    "        ";

// The spelling reg takes, without the colon of PowerShell's HKCU: drive, so it cannot be shared
// with the script above.
const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Holds two sets of mechanisms over the same fake tools and the same clock: ops_ has no package
// identity, packaged_ has one. Tests choose between them to reach the refusal or the staging.
class WindowsTools : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    fake_tools({"tasklist", "taskkill", "sc", "schtasks", "reg", "powershell"});
    ops_ = platform::make_windows_tools_system_ops({.clock = &clock_});
    // A packaged program whose package holds the fake gateway tool under gateway/.
    put("pkg/velmaro.exe", "app");
    // The folder of own_exe is where staging looks for the package's gateway, either directly in
    // pkg/ or in pkg/gateway/.
    packaged_ =
        platform::make_windows_tools_system_ops({.clock = &clock_,
                                                 .package_family = "Quorvel.Desktop_8wekyb3d8bbwe",
                                                 .own_exe = path("pkg/velmaro.exe")});
  }

  // Gives the recorded command lines that begin with prefix, in the order they were run.
  std::vector<std::string> lines_with(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : call_lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  // Declared before the mechanisms that hold its address, so it is destroyed after them.
  FakeClock clock_;
  std::unique_ptr<platform::SystemOps> ops_, packaged_;
};

}  // namespace

TEST_F(WindowsTools, CheckServiceRunsThePresenceScriptByteForByte) {
  answer("powershell", "echo INSTALLED");
  EXPECT_EQ(*check_service(context(*ops_)), true);
  auto all = calls();
  ASSERT_EQ(all.size(), 1u);
  // Compares separate arguments instead of a joined line, which proves that the script arrives as
  // a single argument despite its spaces and line feeds.
  EXPECT_EQ(all[0], (std::vector<std::string>{"powershell", "-NoProfile", "-ExecutionPolicy",
                                              "Bypass", "-Command", kPresenceScript}));
}

// The output is trimmed and then compared whole. NOT_INSTALLED contains INSTALLED, so a substring
// search would answer true for it. A non-zero exit is still an answer, false; only a PowerShell
// that cannot be started gives an error.
TEST_F(WindowsTools, CheckServiceAnswersOnlyAnExactInstalled) {
  struct Case {
    const char* snippet;
    bool want;
  } cases[] = {
      {"printf '\\r\\n  INSTALLED \\r\\n'", true},
      {"echo NOT_INSTALLED", false},
      {"echo 'WARNING: profile'; echo INSTALLED", false},
      {"exit 1", false},
  };
  for (const auto& c : cases) {
    answer("powershell", c.snippet);
    auto r = check_service(context(*ops_));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.want) << c.snippet;
  }
  fs::remove(path("bin/powershell"));
  auto r = check_service(context(*ops_));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to run PowerShell: No such file or directory (os error 2)");
}

TEST_F(WindowsTools, ForceStopWithNothingRunningOnlyQueries) {
  answer("tasklist", "echo 'INFO: No tasks are running which match the specified criteria.'");
  answer("schtasks", "exit 0");  // the task exists
  EXPECT_TRUE(force_stop_gateway(context(*ops_)));
  // The flag is written even though no gateway was running.
  EXPECT_EQ(slurp(path("gwhome/.gateway-stop-flag")), "1");
  // The whole list is compared, so any extra command fails the test. With no process listed there
  // is no taskkill, and sc stop is not sent, unlike in the next test, where sc query exits 0.
  EXPECT_EQ(call_lines(), (std::vector<std::string>{
                              "schtasks /Query /TN quorvel-gateway-autostart",
                              "schtasks /End /TN quorvel-gateway-autostart",
                              "sc query quorvel-gateway",
                              "tasklist /FI IMAGENAME eq gateway-installer.exe /FO CSV /NH",
                          }));
}

TEST_F(WindowsTools, AGatewayThatIgnoresEveryKillGetsEightPasses) {
  answer("tasklist",
         "echo '\"gateway-installer.exe\",\"4242\",\"Console\",\"1\",\"10,000 K\"'\n"
         "echo '\"gateway-installer.exe\",\"77\",\"Console\",\"1\",\"9,000 K\"'");
  answer("sc", "exit 0");
  // The mark, the space, the plus sign and the line end around the number must not stop it from
  // being read: the kills below name 4242.
  put("gwhome/quorvel-gateway-pid.txt", "\xEF\xBB\xBF +4242\r\n");
  EXPECT_FALSE(force_stop_gateway(context(*ops_)));
  auto kills = lines_with("taskkill");
  // Eight passes of two kills each: one by image name with its child processes, one by the
  // recorded process id. Process 77 is listed too but gets no kill of its own.
  ASSERT_EQ(kills.size(), 16u);
  for (size_t i = 0; i < kills.size(); i += 2) {
    EXPECT_EQ(kills[i], "taskkill /IM gateway-installer.exe /F /T");
    EXPECT_EQ(kills[i + 1], "taskkill /PID 4242 /F");
  }
  // The space in the prefix keeps the schtasks lines out. The service is asked to stop once, not
  // in each pass.
  EXPECT_EQ(lines_with("sc "),
            (std::vector<std::string>{"sc query quorvel-gateway", "sc stop quorvel-gateway"}));
  // 2 s per pass, polled every 300 ms: only pretended.
  EXPECT_GE(clock_.slept(), std::chrono::milliseconds(8 * 2000));
  // In 300 ms steps a pass first reaches 2 s at 2100 ms, so eight take about 16.8 s, between the
  // bounds of 16 s and 19.2 s.
  EXPECT_LT(clock_.slept(), std::chrono::milliseconds(8 * 2400));
}

TEST_F(WindowsTools, UnpackagedStagingTouchesNothing) {
  // The refusal comes before any work: no install folder is made and no tool is run.
  auto r = stage_bundled_gateway_installer(context(*ops_));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "not an MSIX install");
  EXPECT_FALSE(exists(install_dir()));
  EXPECT_TRUE(calls().empty());
  // Running from a WindowsApps folder counts as packaged without a package identity.
  put("WindowsApps/Quorvel/velmaro.exe", "app");
  auto from_store =
      platform::make_windows_tools_system_ops({.own_exe = path("WindowsApps/Quorvel/velmaro.exe")});
  // A different error from the one above shows that the packaged check was passed and the search
  // for the installer had begun.
  EXPECT_EQ(stage_bundled_gateway_installer(context(*from_store)).error(),
            "bundled gateway installer not found under " + path("WindowsApps/Quorvel"));
  EXPECT_TRUE(msix_info(*from_store).is_msix);
  // is_msix can be true with an empty family name, so the name cannot serve as the test for being
  // packaged.
  EXPECT_EQ(msix_info(*from_store).package_family_name, "");
}

TEST_F(WindowsTools, StagingCopiesFromThePackagesGatewayFolderOnceAndChecksTheBytes) {
  std::string src = fake_gateway("pkg/gateway/gateway-installer.exe");
  std::string dest = install_dir() + "/gateway-installer.exe";
  auto r = stage_bundled_gateway_installer(context(*packaged_));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, dest);
  EXPECT_EQ(slurp(dest), slurp(src));
  EXPECT_EQ(msix_info(*packaged_).package_family_name, "Quorvel.Desktop_8wekyb3d8bbwe");

  // A second staging finds the same file and copies nothing.
  struct stat first, second;
  ::stat(dest.c_str(), &first);
  ASSERT_TRUE(stage_bundled_gateway_installer(context(*packaged_)).ok());
  ::stat(dest.c_str(), &second);
  // An untouched file keeps its inode; a new file put in its place would normally have another.
  EXPECT_EQ(first.st_ino, second.st_ino);

  // Same size and time but other bytes: copied again.
  std::string tampered = slurp(src);
  // Flipping one bit keeps the size, so the size cannot give the change away.
  tampered[tampered.size() - 2] ^= 1;
  put("local/Velmaro/gateway-installer.exe", tampered, 0755);
  // Must follow the write, which sets a new modification time. UTIME_OMIT leaves the access time
  // alone; the second entry restores the time of the first staging, so only a comparison of the
  // bytes can find the difference.
  struct timespec times[2] = {{0, UTIME_OMIT}, first.st_mtim};
  ::utimensat(AT_FDCWD, dest.c_str(), times, 0);
  ASSERT_TRUE(stage_bundled_gateway_installer(context(*packaged_)).ok());
  EXPECT_EQ(slurp(dest), slurp(src));
  // No gateway ran or was stopped on the way.
  EXPECT_TRUE(lines_with("taskkill").empty());
  EXPECT_FALSE(exists(path("gwhome/.gateway-stop-flag")));
}

TEST_F(WindowsTools, AStrayRunValueIsTheOnlyEntryRemoved) {
  fake_gateway("pkg/gateway-installer.exe");
  // reg prints UTF-16LE text naming a temporary folder; both tasks are good ones.
  std::string reg_out = "\xFF\xFE";
  for (char c : std::string("    quorvel-gateway    REG_SZ    "
                            "C:\\Users\\u\\AppData\\Local\\Temp\\gw\\gateway-installer.exe\r\n")) {
    // Each ASCII character followed by a zero byte is its UTF-16LE form: q becomes 0x71 0x00.
    reg_out += c;
    reg_out += '\0';
  }
  put("state/reg-query.out", reg_out);
  // The output comes from a file because a shell string cannot hold zero bytes. Other verbs, such
  // as delete, simply succeed.
  answer("reg", "[ \"$1\" = query ] && cat \"$FAKE_TOOLS_STATE/reg-query.out\"; exit 0");
  // Both tasks name the folder the installer is staged to, so neither may be deleted.
  answer("schtasks",
         "[ \"$1\" = /Query ] && [ \"$4\" = /XML ] && echo '<Command>C:\\Users\\u\\AppData\\Local\\"
         "Velmaro\\gateway-installer.exe</Command>'; exit 0");
  ASSERT_TRUE(stage_bundled_gateway_installer(context(*packaged_)).ok());
  EXPECT_EQ(lines_with("reg delete"), std::vector<std::string>{std::string("reg delete ") +
                                                               kRunKey + " /v quorvel-gateway /f"});
  EXPECT_TRUE(lines_with("schtasks /Delete").empty());
  EXPECT_FALSE(exists(path("pkg/calls.txt"))) << "no uninstall verb without a stray process";
}

TEST_F(WindowsTools, AStrayRunningGatewayIsUninstalledAndStopped) {
  fake_gateway("pkg/gateway-installer.exe");
  std::string stray = fake_gateway("elsewhere/gateway-installer.exe");
  // The fifth argument is the script, after -NoProfile, -ExecutionPolicy, Bypass and -Command.
  // Only the process listing is answered with the stray's path; other scripts print nothing.
  answer("powershell", "[[ \"$5\" == Get-Process* ]] && echo '" + stray + "'; exit 0");
  // No rows means that the stop finds no gateway left and need not wait through its passes.
  answer("tasklist", "exit 0");
  // Only the dev task names a WindowsApps path, so it alone is deleted below; the other prints no
  // command and stays.
  answer("schtasks",
         "[ \"$4\" = /XML ] && [ \"$3\" = quorvel-gateway-dev-autostart ] && "
         "echo 'C:\\Program Files\\WindowsApps\\old\\gateway-installer.exe'; exit 0");
  ASSERT_TRUE(stage_bundled_gateway_installer(context(*packaged_)).ok());
  // The uninstall verb is run with the stray's own executable, as the record beside it shows.
  EXPECT_EQ(slurp(path("elsewhere/calls.txt")), "uninstall\n");
  EXPECT_EQ(slurp(path("gwhome/.gateway-stop-flag")), "1");
  EXPECT_EQ(lines_with("schtasks /Delete"),
            std::vector<std::string>{"schtasks /Delete /TN quorvel-gateway-dev-autostart /F"});
  EXPECT_TRUE(lines_with("reg delete").empty());
}

TEST_F(WindowsTools, ProbeAsksTheStagedInstallerAndTheInstalledGateway) {
  fake_gateway("pkg/gateway-installer.exe");
  // The literal is split because a hex escape takes in every hex digit after it: joined up, the 1
  // of the version would become part of \xBF.
  put("local/Velmaro/version.txt",
      "\xEF\xBB\xBF"
      "1.5.0\r\n");  // beside the staged copy

  // No executable in the home and none running: not installed, its tool never run.
  auto p = probe_gateway(context(*packaged_));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_FALSE(p->installed);
  EXPECT_FALSE(p->running);
  EXPECT_EQ(p->installed_version, std::nullopt);
  EXPECT_EQ(p->bundled_version, "1.5.0");
  // The path is filled in even though no file is there, so it does not show that a gateway is
  // installed; the installed flag does.
  EXPECT_EQ(p->installed_exe, path("gwhome/gateway-installer.exe"));
  EXPECT_EQ(p->staged_installer, install_dir() + "/gateway-installer.exe");
  EXPECT_EQ(slurp(install_dir() + "/calls.txt"), "--version\n");

  // An installed gateway reports its status after a banner, then its version.
  fake_gateway("gwhome/gateway-installer.exe");
  put("gwhome/status.txt", "Quorvel gateway\n{\"installed\":true,\"running\":false}\n");
  put("gwhome/version.txt", " 1.4.0 \n");
  p = probe_gateway(context(*packaged_));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_TRUE(p->installed);
  EXPECT_FALSE(p->running);
  EXPECT_EQ(p->installed_version, "1.4.0");
  // The status is asked before the version, and the banner line ahead of the JSON does no harm.
  EXPECT_EQ(slurp(path("gwhome/calls.txt")), "status --json\n--version\n");

  // A failing status verb fails the probe with the runner's text.
  put("gwhome/exit-code.txt", "4");
  p = probe_gateway(context(*packaged_));
  ASSERT_FALSE(p.ok());
  // The quoted output has lost the line feed that ends status.txt, while the one inside it stays.
  EXPECT_EQ(p.error(), R"(gateway CLI ["status", "--json"] exited with code 4: )"
                       "stdout=Quorvel gateway\n{\"installed\":true,\"running\":false}");
}

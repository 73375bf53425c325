// The gateway commands through the command harness, with each of the two system mechanism
// implementations: presence, staging, the update check and upgrade, the installer commands and
// the update hand-over.
#include <thread>

#include "engine/loopback_server.h"
#include "fixture.h"
#include "harness/call_all.h"
#include "platform/process.h"

using namespace velmaro;
using namespace velmaro::gwtest;
using velmaro::engine::testing::HttpReply;
using velmaro::engine::testing::HttpRequest;
using velmaro::engine::testing::LoopbackServer;

namespace {

// The fixture offers two ways to send commands: call_all goes through the shared harness, while
// answers_and_events starts the velmaro-call program itself and keeps its raw output. Both pass
// the log level error.
class GatewayHarness : public GatewayTest {
 protected:
  std::vector<std::string> call_all(std::vector<std::string> switches,
                                    const std::vector<std::string>& lines) {
    return harness::call_all(lines, switches, {{"QUORVEL_LOG", "error"}});
  }
  // Every output line, events included.
  std::vector<std::string> answers_and_events(const std::vector<std::string>& lines) {
    platform::RunOptions o;
    o.spawn.argv = {std::string(VELMARO_BINARY_DIR) + "/velmaro-call", "-"};
    o.spawn.env = {{"QUORVEL_LOG", "error"}};
    for (const auto& l : lines) o.input += l + "\n";
    o.timeout = std::chrono::seconds(120);
    auto r = platform::run(o);
    EXPECT_TRUE(r.ok());
    std::vector<std::string> out;
    // EXPECT_TRUE records a failure but goes on, so this return keeps r from being read when the
    // run gave no result.
    if (!r.ok()) return out;
    size_t start = 0;
    // Cuts the output at each newline and moves start past it. "a\nb\n" gives a and b; text after
    // the last newline is not returned, and empty output gives an empty list.
    for (size_t nl; (nl = r->out.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(r->out.substr(start, nl - start));
    return out;
  }
};

}  // namespace

TEST_F(GatewayHarness, LinuxMechanisms) {
  fake_tools({"systemctl"});
  // The unit name is the third argument, as in `systemctl --user cat <unit>`. Just the autostart
  // unit is found, which is enough for check_service to answer true.
  answer("systemctl", "[ \"$3\" = quorvel-gateway-autostart.service ] && exit 0; exit 1");
  fake_gateway("pkg/gateway-installer.exe");
  put("pkg/velmaro", "app");
  auto out = call_all({}, {"check_service {\"serviceName\":\"quorvel-gateway\"}",
                           "get_msix_info {}", "get_bundled_gateway_installer {}"});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], R"({"call":"check_service","ok":true})");
  EXPECT_EQ(out[1], R"({"call":"get_msix_info","ok":{"isMsix":false,"packageFamilyName":""}})");
  EXPECT_EQ(out[2], R"({"call":"get_bundled_gateway_installer","error":"not an MSIX install"})");
  EXPECT_FALSE(exists(install_dir() + "/gateway-installer.exe"));

  out = call_all({"--package-family", "Quorvel_1", "--own-exe", path("pkg/velmaro")},
                 {"get_msix_info {}", "get_bundled_gateway_installer {}"});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0],
            R"({"call":"get_msix_info","ok":{"isMsix":true,"packageFamilyName":"Quorvel_1"}})");
  EXPECT_EQ(out[1], R"({"call":"get_bundled_gateway_installer","ok":")" + install_dir() +
                        R"(/gateway-installer.exe"})");
  // Comparing the contents shows that the answered path holds the package's installer and not
  // merely a file of that name.
  EXPECT_EQ(slurp(install_dir() + "/gateway-installer.exe"),
            slurp(path("pkg/gateway-installer.exe")));
}

TEST_F(GatewayHarness, WindowsToolsMechanisms) {
  fake_tools({"tasklist", "taskkill", "sc", "schtasks", "reg", "powershell"});
  // Prints INSTALLED when the fifth argument, where the script text is expected, contains
  // NOT_INSTALLED; otherwise it prints nothing. It exits with 0 both ways, so the answer has to
  // come from the output and not from the exit code.
  answer("powershell", "[[ \"$5\" == *NOT_INSTALLED* ]] && echo INSTALLED; exit 0");
  // The installer lies in the gateway subfolder here, while LinuxMechanisms puts it beside the
  // executable; staging has to find it in both places.
  fake_gateway("pkg/gateway/gateway-installer.exe");
  put("pkg/velmaro.exe", "app");
  std::vector<std::string> switches = {"--system-ops", "windows-tools", "--package-family",
                                       "Quorvel_1",    "--own-exe",     path("pkg/velmaro.exe")};
  auto out = call_all(switches, {"check_service {\"serviceName\":\"anything\"}", "check_service {}",
                                 "get_msix_info {}", "get_bundled_gateway_installer {}"});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], R"({"call":"check_service","ok":true})");
  EXPECT_EQ(
      out[1],
      R"({"call":"check_service","error":"invalid args `serviceName` for command `check_service`: command check_service missing required key serviceName"})");
  EXPECT_EQ(out[2],
            R"({"call":"get_msix_info","ok":{"isMsix":true,"packageFamilyName":"Quorvel_1"}})");
  EXPECT_EQ(out[3], R"({"call":"get_bundled_gateway_installer","ok":")" + install_dir() +
                        R"(/gateway-installer.exe"})");

  // With the tool gone its start fails with ENOENT, error 2, and check_service must pass that on
  // as an error and not answer false.
  fs::remove(path("bin/powershell"));
  out = call_all({"--system-ops", "windows-tools"}, {"check_service {\"serviceName\":\"x\"}"});
  ASSERT_EQ(out.size(), 1u);
  // The expected text contains `2)"`, which would close a plain R"(...)" literal early, hence the
  // J delimiter.
  EXPECT_EQ(
      out[0],
      R"J({"call":"check_service","error":"Failed to run PowerShell: No such file or directory (os error 2)"})J");
}

TEST_F(GatewayHarness, UpdateCheckAndUpgrade) {
  // Not packaged on Linux: both stop at the staging.
  auto out = call_all({}, {"check_bundled_gateway_update {}", "upgrade_bundled_gateway {}"});
  ASSERT_EQ(out.size(), 2u);
  // The outer ok means that the command answered; the inner ok is false and comes with the failing
  // stage. get_bundled_gateway_installer gives the same refusal as a plain error instead.
  EXPECT_EQ(
      out[0],
      R"({"call":"check_bundled_gateway_update","ok":{"ok":false,"hasUpdate":false,"stage":"probe","error":"not an MSIX install"}})");
  EXPECT_EQ(
      out[1],
      R"({"call":"upgrade_bundled_gateway","ok":{"ok":false,"stage":"probe","error":"not an MSIX install"}})");

  // Packaged, with the Windows tools: the staged copy is the installed gateway (the home is the
  // default one), so both report the package's version.
  fake_tools({"tasklist", "taskkill", "sc", "schtasks", "reg", "powershell"});
  fake_gateway("pkg/gateway-installer.exe");
  put("pkg/velmaro.exe", "app");
  put("local/Velmaro/status.txt", "{\"installed\":true,\"running\":false}");
  put("local/Velmaro/version.txt", "1.5.0");
  const std::string exe = install_dir() + "/gateway-installer.exe";
  out = call_all({"--system-ops", "windows-tools", "--package-family", "Quorvel_1", "--own-exe",
                  path("pkg/velmaro.exe")},
                 {"check_bundled_gateway_update {}", "upgrade_bundled_gateway {}"});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(
      out[0],
      R"({"call":"check_bundled_gateway_update","ok":{"ok":true,"hasUpdate":false,"reason":"up_to_date","installedVersion":"1.5.0","bundledVersion":"1.5.0","installedExe":")" +
          exe + R"(","running":false,"source":"file"}})");
  // Equal versions, 1.5.0 and 1.5.0, leave nothing to do, which counts as success: ok stays true
  // with the action none.
  EXPECT_EQ(
      out[1],
      R"({"call":"upgrade_bundled_gateway","ok":{"ok":true,"action":"none","reason":"up_to_date","installedVersion":"1.5.0","bundledVersion":"1.5.0"}})");
}

TEST_F(GatewayHarness, InstallerCommandsReportTheirEvents) {
  // run_installer: a signed script run through the fake pkexec, its progress as events.
  fake_tools({"pkexec"});
  // Runs the arguments unchanged and ends with that program's exit code, so run_installer sees the
  // script's 0 as if elevation had been granted.
  answer("pkexec", "\"$@\"");
  std::string exe = put("setup.exe", "#!/bin/bash\nexit 0\n", 0755);
  platform::RunOptions sign;
  // -rawin signs the file's own bytes and not a digest made beforehand. The signature goes to
  // setup.exe.sig and covers the content as written above, so the script must not change after
  // this.
  sign.spawn.argv = {
      "openssl", "pkeyutl",
      "-sign",   "-rawin",
      "-inkey",  std::string(VELMARO_SOURCE_DIR) + "/tests/fixtures/installer-test-key.pem",
      "-in",     exe,
      "-out",    exe + ".sig"};
  ASSERT_TRUE(platform::run(sign)->status.success());

  LoopbackServer server([](const HttpRequest& req) {
    return HttpReply{200, req.path.ends_with(".sig") ? std::string(64, 's') : "installer"};
  });
  const std::string dest = install_dir() + "/installers/gateway-installer.exe";
  // No a.zip is created, so its refusal also shows that the extension is checked before the file
  // is looked for.
  auto out =
      answers_and_events({"run_installer {\"path\":\"" + exe + "\"}",
                          "download_installer {\"url\":\"" + server.origin() + "/gw.exe\"}",
                          "execute_installer {\"installerPath\":\"" + path("a.zip") + "\"}"});
  // One comparison of the whole list pins the order as well: a command's events come before its
  // answer, and the answers follow the order of the commands.
  EXPECT_EQ(out,
            (std::vector<std::string>{
                R"({"event":"installer-progress","payload":0})",
                R"({"event":"installer-progress","payload":30})",
                R"({"event":"installer-progress","payload":100})",
                R"({"call":"run_installer","ok":null})",
                R"({"event":"installer-download-start","payload":")" + dest + R"("})",
                R"({"event":"installer-download-progress","payload":100})",
                R"({"event":"installer-download-complete","payload":")" + dest + R"("})",
                R"({"call":"download_installer","ok":")" + dest + R"("})",
                R"({"call":"execute_installer","error":"Installer extension not allowed: .zip"})",
            }));
}

TEST_F(GatewayHarness, StoreAddressesReachTheOpenerAsOneArgument) {
  fake_tools({"xdg-open", "cmd"});
  answer("xdg-open", "exit 0");
  answer("cmd", "exit 0");
  // In a shell, & and | would split the command line; the address has to arrive whole.
  const std::string url = "https://store.example/p?a=1&b=2|calc";
  auto out = call_all({}, {"open_msix_store {\"url\":\"" + url + "\"}",
                           "open_msix_store {\"url\":\"file:///etc/passwd\"}",
                           "open_msix_store {\"url\":\"javascript:alert(1)\"}"});
  const std::string refused =
      R"({"call":"open_msix_store","error":"Failed to open Microsoft Store: unsupported address"})";
  EXPECT_EQ(
      out, (std::vector<std::string>{R"({"call":"open_msix_store","ok":null})", refused, refused}));
  out = call_all({"--system-ops", "windows-tools"},
                 {"open_msix_store {\"url\":\"ms-windows-store://pdp/?productid=9X&x=|y\"}"});
  EXPECT_EQ(out, (std::vector<std::string>{R"({"call":"open_msix_store","ok":null})"}));
  // The openers run detached: wait for both records.
  for (int i = 0; i < 1200 && calls().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto all = calls();
  // The two openers record in no fixed order; sorting puts cmd before xdg-open.
  std::sort(all.begin(), all.end());
  // The empty argument after start is the window title; without it, start could take a quoted
  // address for the title.
  EXPECT_EQ(all, (std::vector<std::vector<std::string>>{
                     {"cmd", "/c", "start", "", "ms-windows-store://pdp/?productid=9X&x=|y"},
                     {"xdg-open", url}}));
}

TEST_F(GatewayHarness, QuitForUpdateEndsTheProgramOnce) {
  platform::RunOptions o;
  // Without a quit the program would stay for the 60 seconds given here, which is what the upper
  // time limit below tells apart.
  o.spawn.argv = {std::string(VELMARO_BINARY_DIR) + "/velmaro-call", "--wait-ms", "60000", "-"};
  o.spawn.env = {{"QUORVEL_LOG", "error"}};
  // The second call arrives while the first one's shutdown is pending; it must be answered
  // normally and not upset the exit.
  o.input = "quit_for_update {}\nquit_for_update {}\n";
  o.timeout = std::chrono::seconds(120);
  auto started = std::chrono::steady_clock::now();
  auto r = platform::run(o);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status.code, 0);
  EXPECT_EQ(r->out,
            "{\"call\":\"quit_for_update\",\"ok\":null}\n"
            "{\"call\":\"quit_for_update\",\"ok\":null}\n");
  // The windows go after half a second, the program 300 ms later; long before its wait ends.
  EXPECT_GE(took, std::chrono::milliseconds(800));
  EXPECT_LT(took, std::chrono::seconds(60));
}

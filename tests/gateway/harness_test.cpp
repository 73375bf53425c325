// check_service, get_msix_info and get_bundled_gateway_installer through the command harness,
// with each of the two system mechanism implementations.
#include "fixture.h"
#include "harness/call_all.h"

using namespace velmaro;
using namespace velmaro::gwtest;

namespace {

class GatewayHarness : public GatewayTest {
 protected:
  std::vector<std::string> call_all(std::vector<std::string> switches,
                                    const std::vector<std::string>& lines) {
    return harness::call_all(lines, switches, {{"QUORVEL_LOG", "error"}});
  }
};

}  // namespace

TEST_F(GatewayHarness, LinuxMechanisms) {
  fake_tools({"systemctl"});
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
  EXPECT_EQ(slurp(install_dir() + "/gateway-installer.exe"),
            slurp(path("pkg/gateway-installer.exe")));
}

TEST_F(GatewayHarness, WindowsToolsMechanisms) {
  fake_tools({"tasklist", "taskkill", "sc", "schtasks", "reg", "powershell"});
  answer("powershell", "[[ \"$5\" == *NOT_INSTALLED* ]] && echo INSTALLED; exit 0");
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

  fs::remove(path("bin/powershell"));
  out = call_all({"--system-ops", "windows-tools"}, {"check_service {\"serviceName\":\"x\"}"});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(
      out[0],
      R"J({"call":"check_service","error":"Failed to run PowerShell: No such file or directory (os error 2)"})J");
}

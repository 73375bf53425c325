// The installer commands on the `linux` mechanisms: scripts stand for installers, a fake pkexec
// first on PATH runs its arguments (or answers a dismissed prompt), and installers are signed
// with the test key the test build trusts (openssl pkeyutl -sign -rawin).
#include <unistd.h>

#include <thread>

#include "common/error_of.h"
#include "common/text.h"
#include "fixture.h"
#include "platform/process.h"

using namespace velmaro;
using namespace velmaro::gateway;
using namespace velmaro::gwtest;

namespace {

const std::string kFixtures = std::string(VELMARO_SOURCE_DIR) + "/tests/fixtures";
const std::string kTestKey = kFixtures + "/installer-test-key.pem";
const std::string kOtherKey = kFixtures + "/installer-other-key.pem";

// The state letter of /proc/<pid>/stat, '-' when the process is gone.
char proc_state(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '-' : stat[close + 2];
}

class Installers : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ASSERT_FALSE(platform::trusted_installer_keys().empty())
        << "configure with -DVELMARO_INSTALLER_KEYS=<source>/tests/fixtures/"
           "installer-test-key.pub.pem (scripts/test.sh does)";
    fake_tools({"pkexec"});
    answer("pkexec", "\"$@\"");  // authorised: runs the program with its argument
    ops_ = platform::make_linux_system_ops({.clock = &clock_});
  }

  // A script installer that records its arguments in <name>.ran beside the test's files and
  // exits with `code`.
  std::string script(const std::string& name, int code = 0) {
    return put(
        name,
        "#!/bin/bash\necho \"$*\" >> '" + path(name) + ".ran'\nexit " + std::to_string(code) + "\n",
        0755);
  }
  void sign(const std::string& file, const std::string& key = kTestKey) {
    platform::RunOptions o;
    o.spawn.argv = {"openssl", "pkeyutl", "-sign", "-rawin", "-inkey",
                    key,       "-in",     file,    "-out",   file + ".sig"};
    auto r = platform::run(o);
    ASSERT_TRUE(r.ok() && r->status.success()) << (r.ok() ? r->err : r.error());
  }
  std::optional<std::string> run(const std::string& p) {
    return error_of(run_installer(context(*ops_), p, [this](int v) { events_.push_back(v); }));
  }
  std::vector<std::string> pkexec_calls() {
    std::vector<std::string> out;
    for (auto& l : call_lines())
      if (l.starts_with("pkexec")) out.push_back(l);
    return out;
  }
  // Waits until `p` exists (a started program writes it).
  bool appears(const std::string& p) {
    for (int i = 0; i < 1200 && !exists(p); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return exists(p);
  }

  FakeClock clock_;
  std::unique_ptr<platform::SystemOps> ops_;
  std::vector<int> events_;
};

}  // namespace

TEST_F(Installers, ExecuteChecksExtensionExistenceAndSignature) {
  std::string signed_zip = script("update.zip");
  sign(signed_zip);
  std::string signed_plain = script("update");
  sign(signed_plain);
  std::string hidden = script(".hidden");
  sign(hidden);
  struct Case {
    std::string path, want;
  } cases[] = {
      {signed_zip, "Installer extension not allowed: .zip"},
      {signed_plain, "Installer extension not allowed: "},
      {hidden, "Installer extension not allowed: "},
      {path("gone.exe"), "Installer not found: " + path("gone.exe")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(execute_installer(context(*ops_), c.path)), c.want);

  // Unsigned, changed after signing, signed by a key nobody trusts: refused, never run.
  std::string unsigned_exe = script("unsigned.exe");
  std::string tampered = script("tampered.exe");
  sign(tampered);
  put("tampered.exe", slurp(tampered) + "rm -rf ~\n", 0755);
  std::string other = script("other.exe");
  sign(other, kOtherKey);
  put("short.exe.sig", "too short");
  std::string short_sig = script("short.exe");
  for (const std::string& p : {unsigned_exe, tampered, other, short_sig}) {
    auto err = error_of(execute_installer(context(*ops_), p));
    ASSERT_TRUE(err.has_value()) << p;
    EXPECT_TRUE(err->starts_with("安装器签名校验失败: ")) << *err;
    EXPECT_FALSE(exists(p + ".ran")) << p;
  }

  // A signed file the kernel cannot start: the start fails with the system's text.
  std::string msi = put("setup.msi", "not a program", 0755);
  sign(msi);
  EXPECT_EQ(error_of(execute_installer(context(*ops_), msi)),
            "启动安装器失败：" + os_error_text(ENOEXEC));
}

TEST_F(Installers, ExecuteStartsASignedCopyDetachedAndReturnsAtOnce) {
  // The installer reports its arguments, pid and session, then waits for the test.
  std::string mark = path("mark");
  std::string exe =
      put("Setup.EXE",
          "#!/bin/bash\necho \"$*\" > '" + mark + ".args'\n" + "echo \"$0\" > '" + mark +
              ".self'\n" + "awk '{print $6}' /proc/$$/stat > '" + mark + ".sid'\n" + "echo $$ > '" +
              mark + ".tmp' && mv '" + mark + ".tmp' '" + mark + ".pid'\n" +
              "for i in $(seq 1200); do [ -f '" + mark + ".go' ] && exit 0; sleep 0.05; done\n",
          0755);
  sign(exe);
  EXPECT_EQ(error_of(execute_installer(context(*ops_), exe)), std::nullopt);
  ASSERT_TRUE(appears(mark + ".pid"));
  EXPECT_EQ(slurp(mark + ".args"), "/P /UPDATE /R\n");
  std::string pid(trim(slurp(mark + ".pid")));
  EXPECT_NE(std::string(trim(slurp(mark + ".sid"))), std::to_string(::getsid(0)));
  EXPECT_EQ(proc_state(pid) != '-', true) << "still running after the answer";
  // What ran is a private copy, not the file the caller named.
  std::string self(trim(slurp(mark + ".self")));
  EXPECT_NE(self, exe);
  struct stat sb;
  ASSERT_EQ(::stat(fs::path(self).parent_path().c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0700u);

  put("mark.go", "");
  char state = 'R';
  for (int i = 0; i < 1200 && (state = proc_state(pid)) != '-'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(state, '-') << "the ended installer was reaped, not left a zombie";
}

TEST_F(Installers, RunInstallerReportsProgressAndTheOutcome) {
  std::string ok = script("ok.exe");
  sign(ok);
  EXPECT_EQ(run(ok), std::nullopt);
  EXPECT_EQ(events_, (std::vector<int>{0, 30, 100}));
  auto calls = pkexec_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].ends_with("/ok.exe install")) << calls[0];
  EXPECT_EQ(calls[0].find(path("ok.exe")), std::string::npos) << "runs the checked copy";
  EXPECT_EQ(slurp(path("ok.exe.ran")), "install\n");

  std::string five = script("five.exe", 5);
  sign(five);
  events_.clear();
  EXPECT_EQ(run(five), "Installer exited with code 5");
  EXPECT_EQ(events_, (std::vector<int>{0, 30, 100}));

  // Declined or refused elevation: pkexec's own codes.
  events_.clear();
  answer("pkexec", "exit 126");
  EXPECT_EQ(run(ok), "已取消管理员授权，操作未执行");
  EXPECT_EQ(events_, (std::vector<int>{0, 30}));
  answer("pkexec", "exit 127");
  EXPECT_EQ(run(ok), "提权启动安装器失败（错误码 127）");

  // Refused before anything runs: no event, no pkexec.
  std::string plain = script("plain.exe");
  fs::remove_all(path("state/calls"));
  events_.clear();
  auto err = run(plain);
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(err->starts_with("安装器签名校验失败: ")) << *err;
  EXPECT_EQ(run(path("notes.txt")), "Only .exe files can be run");
  EXPECT_EQ(run(path("missing.exe")), "Installer not found: " + path("missing.exe"));
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(pkexec_calls().empty());

  // No pkexec at all: the start's own error number.
  fs::remove(path("bin/pkexec"));
  ::setenv("PATH", path("bin").c_str(), 1);
  EXPECT_EQ(run(ok), "提权启动安装器失败（错误码 2）");
}

TEST_F(Installers, UninstallTakesTheFirstCandidateAndGuardsTheElevatedRun) {
  auto ctx = context(*ops_);
  const std::string home_exe = path("gwhome/gateway-installer.exe");
  const std::string downloaded = install_dir() + "/installers/gateway-installer.exe";
  const std::string bundled = path("tmp/gateway-installer-bundled.exe");
  EXPECT_EQ(error_of(uninstall_gateway(ctx, std::nullopt)),
            "未找到本机已安装的默认网关程序，无法卸载");
  EXPECT_TRUE(pkexec_calls().empty());

  // The candidates are ours, so no signature: the gateway's own copy carries none.
  for (const std::string& p : {home_exe, downloaded, bundled})
    script(fs::relative(p, dir_).string());
  EXPECT_EQ(error_of(uninstall_gateway(ctx, std::nullopt)), std::nullopt);
  EXPECT_EQ(error_of(uninstall_gateway(ctx, "  ")), std::nullopt);  // blank: searched as well
  EXPECT_EQ(slurp(home_exe + ".ran"), "uninstall\nuninstall\n");
  fs::remove(home_exe);
  EXPECT_EQ(error_of(uninstall_gateway(ctx, std::nullopt)), std::nullopt);
  EXPECT_TRUE(exists(downloaded + ".ran"));
  fs::remove(downloaded);
  EXPECT_EQ(error_of(uninstall_gateway(ctx, std::nullopt)), std::nullopt);
  EXPECT_TRUE(exists(bundled + ".ran"));

  script("custom.exe", 2);
  EXPECT_EQ(error_of(uninstall_gateway(ctx, path("custom.exe"))), "卸载程序退出码 2");
  EXPECT_EQ(error_of(uninstall_gateway(ctx, path("nope.exe"))),
            "指定的网关程序不存在: " + path("nope.exe"));
  script("custom.bin");
  EXPECT_EQ(error_of(uninstall_gateway(ctx, path("custom.bin"))), "Only .exe files can be run");

  // Places another user could swap the program in: refused, pkexec never asked.
  fs::remove_all(path("state/calls"));
  std::string shared = script("shared/gateway-installer.exe");
  ::chmod(path("shared").c_str(), 0777);  // world-writable, not sticky
  EXPECT_EQ(error_of(uninstall_gateway(ctx, shared)),
            "拒绝提权运行：" + shared + " 可被其他用户替换");
  ::chmod(path("shared").c_str(), 01777);  // sticky, like /tmp: others cannot replace it
  EXPECT_EQ(error_of(uninstall_gateway(ctx, shared)), std::nullopt);
  ::chmod(shared.c_str(), 0757);
  EXPECT_EQ(error_of(uninstall_gateway(ctx, shared)),
            "拒绝提权运行：" + shared + " 可被其他用户替换");
  ::chmod(shared.c_str(), 0755);
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);  // nobody's file
    EXPECT_EQ(error_of(uninstall_gateway(ctx, shared)),
              "拒绝提权运行：" + shared + " 可被其他用户替换");
  }
  EXPECT_EQ(pkexec_calls().size(), 1u);
}

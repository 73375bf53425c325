// The system mechanisms the gateway management relies on: finding and killing gateway
// processes, its autostart registrations and service, the package identity and the program's own
// path. Two implementations: `linux` (what this program uses: /proc, kill(2), systemctl --user,
// XDG autostart) and `windows-tools` (tasklist, taskkill, sc, schtasks, reg and powershell with
// their exact command lines; on Linux it runs whatever tools of those names PATH holds).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace velmaro::platform {

// Every wait of the gateway routines goes through one of these, so tests can run them without
// waiting for real.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};
Clock& real_clock();

struct SystemOpsOptions {
  Clock* clock = nullptr;                     // the real clock when null
  std::optional<std::string> package_family;  // the package identity to report (none by default)
  std::optional<std::string> own_exe;         // the program's own path (else /proc/self/exe)
};

class SystemOps {
 public:
  explicit SystemOps(SystemOpsOptions options);
  virtual ~SystemOps() = default;
  SystemOps(const SystemOps&) = delete;
  SystemOps& operator=(const SystemOps&) = delete;

  Clock& clock() { return *clock_; }
  // The package family name, when the program runs with a package identity.
  std::optional<std::string> package_family_name() const;
  // The program's own executable, or the cause why it cannot be told.
  Expected<std::string> own_exe_path() const;

  // Running gateway processes (image gateway-installer.exe), ascending ids; empty on any failure.
  virtual std::vector<uint32_t> gateway_pids() = 0;
  // The executable path the system reports for the first running gateway (not checked further).
  virtual std::optional<std::string> running_gateway_exe() = 0;
  // Whether a process with this id runs.
  virtual bool process_alive(uint32_t pid) = 0;
  // Kills every gateway process with its descendants.
  virtual void kill_gateway_trees() = 0;
  // Kills one process.
  virtual void kill_process(uint32_t pid) = 0;

  // The scheduled autostart tasks (quorvel-gateway-autostart, …-dev-autostart).
  virtual bool task_exists(std::string_view task) = 0;
  virtual void end_task(std::string_view task) = 0;
  virtual bool delete_task(std::string_view task) = 0;
  // The task's definition text; nullopt when it cannot be read.
  virtual std::optional<std::string> task_definition(std::string_view task) = 0;

  // The gateway's service (quorvel-gateway).
  virtual bool service_exists(std::string_view service) = 0;
  virtual void stop_service(std::string_view service) = 0;

  // The per-user run-at-login entry named `name`: its text, or nullopt when absent.
  virtual std::optional<std::string> login_entry(std::string_view name) = 0;
  virtual bool delete_login_entry(std::string_view name) = 0;

  // Whether the gateway's login entry or either autostart task exists; an error text when the
  // check itself could not run.
  virtual Expected<bool> gateway_autostart_registered() = 0;

  // Whether an installer may run: `<path>.sig` beside it must hold a detached Ed25519 signature
  // of the file's bytes by one of the keys trusted at build time. Done when it does, else
  // "安装器签名校验失败: <reason>".
  virtual Expected<void> verify_installer(const std::string& path);
  // Runs `exe param` with administrator rights (pkexec) and waits for it: its exit code, or the
  // text of a dismissed prompt, a refused authorisation or a failed start.
  virtual Expected<uint32_t> run_elevated(const std::string& exe, const std::string& param);
  // Opens a store or web address with the system's handler, without waiting for it; the cause
  // when it cannot be started.
  virtual Expected<void> open_store_address(const std::string& url) = 0;

 private:
  Clock* clock_;
  SystemOpsOptions options_;
};

// The PEM texts of the public keys installers are checked against (set when building).
std::vector<std::string_view> trusted_installer_keys();

std::unique_ptr<SystemOps> make_linux_system_ops(SystemOpsOptions options = {});
std::unique_ptr<SystemOps> make_windows_tools_system_ops(SystemOpsOptions options = {});

// The process's implementation: `linux` unless the harness installed another before first use.
SystemOps& system_ops();
void install_system_ops(std::unique_ptr<SystemOps> ops);

// How every system tool runs: argv only, output captured, at most 10 s, then killed. Nullopt when
// it could not start or ran out of time; otherwise its exit code and standard output.
struct ToolRun {
  int code = -1;
  std::string out;
};
std::optional<ToolRun> run_system_tool(const std::vector<std::string>& argv);
// Starts a program in a session of its own and leaves it running (reaped in the background);
// the cause when it cannot start.
Expected<void> start_detached(const std::vector<std::string>& argv);

// Console tools' output bytes as text: UTF-16LE after an FF FE mark, UTF-16LE when more than a
// quarter of over 16 bytes are zero, else UTF-8; invalid sequences become U+FFFD.
std::string decode_console_output(std::string_view bytes);
// The process ids in tasklist's CSV output: the second field of each line, quotes stripped.
std::vector<uint32_t> parse_tasklist_pids(std::string_view text);
// A decimal unsigned 32-bit number, an optional leading "+" allowed.
std::optional<uint32_t> parse_u32(std::string_view text);

}  // namespace velmaro::platform

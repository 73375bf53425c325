// The gateway's system mechanisms through the Windows console tools, with their exact command
// lines. Each tool is looked up on PATH; one that cannot start, runs out of time or exits with a
// non-zero code counts as failed.
#include "common/text.h"
#include "platform/process.h"
#include "platform/system_ops.h"

namespace velmaro::platform {
namespace {

// The form reg.exe expects. The presence script below names the same key through PowerShell's
// HKCU: drive, so a change to one must be made in both.
constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The presence script of check_service, byte for byte.
constexpr const char* kPresenceScript = R"(
        $runKey = 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Run'
        $val = Get-ItemProperty -Path $runKey -Name 'quorvel-gateway' -ErrorAction SilentlyContinue
        $hasRunKey = $null -ne $val
        $hasTask = $false
        foreach ($name in @('quorvel-gateway-autostart', 'quorvel-gateway-dev-autostart')) {
            & schtasks.exe /Query /TN $name *> $null
            if ($LASTEXITCODE -eq 0) { $hasTask = $true }
        }
        if ($hasRunKey -or $hasTask) {
            Write-Output 'INSTALLED'
        } else {
            Write-Output 'NOT_INSTALLED'
        }
        )";

// Get-Process takes the name without .exe, unlike the image filters of tasklist and taskkill.
constexpr const char* kGetProcessScript =
    "Get-Process -Name 'gateway-installer' -ErrorAction SilentlyContinue | Select-Object -First 1 "
    "-ExpandProperty Path";

bool succeeds(const std::vector<std::string>& argv) {
  auto r = run_system_tool(argv);
  return r && r->code == 0;
}

// Nullopt means the tool failed, while an empty string means it succeeded and printed nothing.
std::optional<std::string> output_of(const std::vector<std::string>& argv) {
  auto r = run_system_tool(argv);
  if (!r || r->code != 0) return std::nullopt;
  return std::move(r->out);
}

// The script travels as one argument after -Command, which has to come last because PowerShell
// takes what follows it as script text. -NoProfile keeps a user's profile from adding output of
// its own.
std::vector<std::string> powershell(const std::string& script) {
  return {"powershell", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", script};
}

class WindowsToolsOps : public SystemOps {
 public:
  using SystemOps::SystemOps;

  std::vector<uint32_t> gateway_pids() override {
    auto out =
        output_of({"tasklist", "/FI", "IMAGENAME eq gateway-installer.exe", "/FO", "CSV", "/NH"});
    // A line such as "gateway-installer.exe","1234","Console","1","50,000 K" gives 1234; the comma
    // inside the memory figure comes after the second field and does not matter.
    return out ? parse_tasklist_pids(lossy_utf8(*out)) : std::vector<uint32_t>{};
  }

  std::optional<std::string> running_gateway_exe() override {
    auto out = output_of(powershell(kGetProcessScript));
    if (!out) return std::nullopt;
    std::string path(trim(lossy_utf8(*out)));
    // Blank output from a successful run means no gateway was found or its path could not be read.
    if (path.empty()) return std::nullopt;
    return path;
  }

  bool process_alive(uint32_t pid) override {
    auto out = output_of({"tasklist", "/FI", "PID eq " + std::to_string(pid), "/FO", "CSV", "/NH"});
    if (!out) return false;
    // tasklist also exits with 0 when its filter matches nothing, so the id has to be found in the
    // output.
    for (uint32_t listed : parse_tasklist_pids(lossy_utf8(*out)))
      if (listed == pid) return true;
    return false;
  }

  void kill_gateway_trees() override {
    // /T takes the descendants along and /F ends them by force. The result is ignored, since the
    // tool also reports failure when no gateway runs.
    run_system_tool({"taskkill", "/IM", "gateway-installer.exe", "/F", "/T"});
  }
  void kill_process(uint32_t pid) override {
    // Without /T only this process ends and its children stay.
    run_system_tool({"taskkill", "/PID", std::to_string(pid), "/F"});
  }

  bool task_exists(std::string_view task) override {
    return succeeds({"schtasks", "/Query", "/TN", std::string(task)});
  }
  void end_task(std::string_view task) override {
    run_system_tool({"schtasks", "/End", "/TN", std::string(task)});
  }
  bool delete_task(std::string_view task) override {
    // /F skips the confirmation question.
    return succeeds({"schtasks", "/Delete", "/TN", std::string(task), "/F"});
  }
  std::optional<std::string> task_definition(std::string_view task) override {
    auto out = output_of({"schtasks", "/Query", "/TN", std::string(task), "/XML"});
    if (!out) return std::nullopt;
    // The XML may come as UTF-16 or in a single-byte form, so the encoding is judged from the
    // bytes.
    return decode_console_output(*out);
  }

  bool service_exists(std::string_view service) override {
    // Succeeds for a stopped service too, since the query asks about registration.
    return succeeds({"sc", "query", std::string(service)});
  }
  void stop_service(std::string_view service) override {
    run_system_tool({"sc", "stop", std::string(service)});
  }

  std::optional<std::string> login_entry(std::string_view name) override {
    auto out = output_of({"reg", "query", kRunKey, "/v", std::string(name)});
    if (!out) return std::nullopt;
    // The text is reg's full report with key, name and type around the data, so callers must not
    // take it for the bare value.
    return decode_console_output(*out);
  }
  bool delete_login_entry(std::string_view name) override {
    return succeeds({"reg", "delete", kRunKey, "/v", std::string(name), "/f"});
  }

  Expected<bool> gateway_autostart_registered() override {
    RunOptions o;
    o.spawn.argv = powershell(kPresenceScript);
    o.timeout = std::chrono::seconds(10);
    // Called directly instead of through run_system_tool, which would merge a failed start with a
    // timeout. Only the failed start is an error here; a timeout reads as not registered.
    auto r = run(o);
    if (!r) return failure("Failed to run PowerShell: " + r.error());
    if (r->timed_out) return false;
    // The whole text must match, because NOT_INSTALLED contains INSTALLED. The exit code is not
    // consulted.
    return trim(lossy_utf8(r->out)) == "INSTALLED";
  }

  // The address is one argument of its own: the program quotes it for cmd when it builds the
  // command line, so no character of it acts as an operator.
  Expected<void> open_store_address(const std::string& url) override {
    return start_detached({"cmd", "/c", "start", "", url});
  }
};

}  // namespace

std::unique_ptr<SystemOps> make_windows_tools_system_ops(SystemOpsOptions options) {
  return std::make_unique<WindowsToolsOps>(std::move(options));
}

}  // namespace velmaro::platform

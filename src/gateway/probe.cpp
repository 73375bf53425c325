// Whether a gateway is installed (check_service), and the thorough status probe of packaged
// builds.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"

namespace velmaro::gateway {
namespace {

std::string optional_text(const std::optional<std::string>& v) {
  return v ? fmt::format("Some(\"{}\")", *v) : "None";
}

// Splits at each newline and trims every piece, which also drops the carriage return of a CRLF
// ending. Empty pieces are kept: "a\r\n" gives "a" and "". The results are views into text, so
// text must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    // On the last piece nl is npos, so the count is far larger than what is left; substr cuts it
    // down to the end of the text.
    out.push_back(detail::trim_unicode(text.substr(start, nl - start)));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace

Expected<bool> check_service(const Context& ctx) {
  return ctx.ops.gateway_autostart_registered();
}

// Tries JSON on every line first and falls back to "key: value" text only if no line qualifies, so
// log lines printed around the report do no harm. In the JSON pass the first fitting line wins, in
// the text pass the last one.
Expected<GatewayStatus> parse_status_report(std::string_view cleaned) {
  auto lines = lines_of(cleaned);
  for (std::string_view line : lines) {
    if (!line.starts_with("{")) continue;
    // The false argument turns parse exceptions off: a broken line gives a discarded value and the
    // search goes on. A report must therefore fit on one line; a lone "{" is skipped here.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || (!j.contains("installed") && !j.contains("running")))
      continue;
    // A missing key or a non-boolean value reads as false: {"installed":true,"running":1} gives
    // installed but not running.
    auto flag = [&](const char* key) {
      auto it = j.find(key);
      return it != j.end() && it->is_boolean() && it->get<bool>();
    };
    return GatewayStatus{flag("installed"), flag("running"), std::nullopt};
  }
  Flag installed = Flag::Absent, running = Flag::Absent;
  for (std::string_view line : lines) {
    if (Flag f = parse_status_flag(line, "已安装", "installed"); f != Flag::Absent) installed = f;
    if (Flag f = parse_status_flag(line, "运行中", "running"); f != Flag::Absent) running = f;
  }
  if (installed == Flag::Absent || running == Flag::Absent)
    return failure(fmt::format(
        "gateway status output unrecognised (neither JSON nor known text): {}", cleaned));
  return GatewayStatus{installed == Flag::Yes, running == Flag::Yes, std::nullopt};
}

Expected<std::string> gateway_version_blocking(const Context& ctx, const std::string& exe) {
  auto out = run_gateway_cli(ctx, exe, {"--version"}, 15000);
  if (!out) return out;
  return clean_cli_output(*out);
}

Expected<GatewayStatus> gateway_status_blocking(const Context& ctx, const std::string& exe) {
  auto out = run_gateway_cli(ctx, exe, {"status", "--json"}, 30000);
  if (!out) return failure(out.error());
  auto status = parse_status_report(clean_cli_output(*out));
  if (!status || !status->installed) return status;
  auto version = gateway_version_blocking(ctx, exe);
  if (!version) return failure(version.error());
  // An empty answer leaves the version unset, and the update check then treats the installed
  // version as unknown.
  if (!version->empty()) status->version = *version;
  return status;
}

// Not a read-only query: staging comes first and may remove stray autostart entries, stop a
// gateway and write the installer file. The status is read after that, so it describes the machine
// as staging left it.
Expected<GatewayProbe> probe_gateway(const Context& ctx) {
  auto staged = stage_bundled_gateway_installer(ctx);
  if (!staged) return failure(staged.error());
  auto bundled = gateway_version_blocking(ctx, *staged);
  if (!bundled) return failure(bundled.error());

  GatewayProbe probe;
  probe.staged_installer = *staged;
  probe.bundled_version = *bundled;
  std::string exe = installed_gateway_exe_path(ctx);
  if (detail::is_file(exe)) {
    VLOG_INFO(kLogTarget, "[gateway] gateway exe = {}", exe);
  } else if (auto running = find_running_gateway_exe(ctx.ops)) {
    exe = *running;
    VLOG_INFO(kLogTarget, "[gateway] gateway exe (from process) = {}", exe);
  }
  probe.installed_exe = exe;

  struct stat sb;
  if (::stat(exe.c_str(), &sb) != 0) {
    VLOG_INFO(kLogTarget, "[gateway-probe] 已装 exe 不存在，视为未安装: {}", exe);
    return probe;
  }
  auto status = gateway_status_blocking(ctx, exe);
  if (!status) return failure(status.error());
  probe.installed = status->installed;
  probe.running = status->running;
  probe.installed_version = status->version;
  VLOG_INFO(kLogTarget,
            "[gateway-probe] installed={} running={} installed_version={} bundled_version={}",
            probe.installed, probe.running, optional_text(probe.installed_version),
            probe.bundled_version);
  return probe;
}

}  // namespace velmaro::gateway

// Gateway management: the gateway's home, its command-line tool, finding and stopping its
// processes, replacing its executable, staging the in-package installer and probing its state.
// The gateway is one program on every host: its file names are the same everywhere.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/expected.h"
#include "platform/download.h"
#include "platform/system_ops.h"

namespace velmaro::gateway {

inline constexpr std::string_view kLogTarget = "quorvel_lib";
inline constexpr std::string_view kGatewayExeName = "gateway-installer.exe";

// What the routines work with: the system mechanisms and the gateway home (asked for only when
// needed, so the once-only home is resolved on first use).
struct Context {
  platform::SystemOps& ops;
  std::function<std::string()> home;
};
// The process's context: its SystemOps and the once-only gateway home.
Context process_context();

// ---- Text helpers of the tool's output ----------------------------------------------------
// Without leading U+FEFF characters and Unicode white space at both ends.
std::string clean_cli_output(std::string_view text);
enum class Flag { Absent, No, Yes };
// "key: value" lines of the tool's text status; keys compared after full Unicode lower-casing.
Flag parse_status_flag(std::string_view line, std::string_view key1, std::string_view key2);
// At most 500 characters (Unicode scalar values), then "...(truncated)".
std::string truncate_for_log(std::string_view text);
// ["status", "--json"]: how an argument list appears in messages.
std::string render_args(const std::vector<std::string>& args);

// ---- Gateway home and package identity ----------------------------------------------------
// <local app data>/Velmaro (never a relative path).
std::string default_gateway_home();
// The rules that pick the home; `gateway_home` runs them once per process.
std::string resolve_gateway_home(platform::SystemOps& ops);
std::string gateway_home();
// A running gateway's executable, when the system reports one that is an existing regular file.
std::optional<std::string> find_running_gateway_exe(platform::SystemOps& ops);
std::optional<std::string> current_package_family_name(platform::SystemOps& ops);
bool is_packaged_app(platform::SystemOps& ops);
std::string installed_gateway_exe_path(const Context& ctx);
// Whether a path lies under a WindowsApps folder ("/" and "\" alike, any letter case).
bool is_windowsapps_path(std::string_view path);
struct MsixInfo {
  bool is_msix = false;
  std::string package_family_name;
};
MsixInfo msix_info(platform::SystemOps& ops);

// ---- The gateway's command-line tool -------------------------------------------------------
// Runs `exe args…` in the gateway home (else the temporary folder), its standard output on exit
// code 0, else one of the error texts "spawn gateway CLI …", "… wait failed: …",
// "… timed out after Nms", "… exited with code N: …".
Expected<std::string> run_gateway_cli(const Context& ctx, const std::string& exe,
                                      const std::vector<std::string>& args, uint64_t timeout_ms);

// ---- Stopping the gateway and replacing its executable -------------------------------------
std::string stop_flag_path(const Context& ctx);
std::vector<uint32_t> list_gateway_pids(const Context& ctx);
bool is_gateway_running(const Context& ctx);
bool wait_gateway_stopped(const Context& ctx, uint64_t timeout_ms);
// Holds off the autostart task and the service, then kills gateways in up to 8 passes; true when
// none is left.
bool force_stop_gateway(const Context& ctx);
// Replaces `dest` by a copy of `src` (bytes, mode, modification time) in up to 5 attempts; the
// last attempt's error text on failure. `dest` is never lost or left half-written.
Expected<void> copy_with_retries(const Context& ctx, const std::string& src,
                                 const std::string& dest);

// ---- In-package installer staging ----------------------------------------------------------
// Copies the package's gateway-installer.exe into the default gateway home; its path.
Expected<std::string> stage_bundled_gateway_installer(const Context& ctx);

// ---- Presence and status -------------------------------------------------------------------
// check_service: whether the gateway's login entry or an autostart task exists.
Expected<bool> check_service(const Context& ctx);

struct GatewayStatus {
  bool installed = false;
  bool running = false;
  std::optional<std::string> version;
};
// The installed/running answer of the tool's cleaned status report (a JSON line, else
// "key: value" lines).
Expected<GatewayStatus> parse_status_report(std::string_view cleaned);
Expected<std::string> gateway_version_blocking(const Context& ctx, const std::string& exe);
Expected<GatewayStatus> gateway_status_blocking(const Context& ctx, const std::string& exe);

struct GatewayProbe {
  std::string installed_exe;
  std::string staged_installer;
  std::optional<std::string> installed_version;
  std::string bundled_version;
  bool installed = false;
  bool running = false;
};
Expected<GatewayProbe> probe_gateway(const Context& ctx);

// ---- In-package update check and upgrade --------------------------------------------------
// Dotted versions compared piece by piece as signed 64-bit numbers; a piece that is not one
// counts as 0, missing pieces too.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);
// Reports "installer-progress" percents of the upgrade.
using Progress = std::function<void(int percent)>;
// The answer objects, with exactly the keys of each outcome; never an error.
nlohmann::ordered_json check_bundled_gateway_update(const Context& ctx);
// One upgrade at a time: a call while another runs answers "in_progress" at once.
nlohmann::ordered_json upgrade_bundled_gateway(const Context& ctx, const Progress& progress);

// ---- Installers ---------------------------------------------------------------------------
// Each answers done, else the error text for the page.
// <local app data>/Velmaro/installers: where the gateway installer is downloaded to.
std::string installers_dir();
// Starts the program's own update installer ("/P /UPDATE /R") detached, from a private copy
// whose signature (`<path>.sig`) was checked; does not wait for it.
Expected<void> execute_installer(const Context& ctx, const std::string& path);
// Runs a signed gateway installer elevated with "install" and waits for it (progress 0, 30, 100).
Expected<void> run_installer(const Context& ctx, const std::string& path, const Progress& progress);
// Runs the given gateway executable, else the first one found in its usual places, elevated with
// "uninstall" and waits for it.
Expected<void> uninstall_gateway(const Context& ctx, const std::optional<std::string>& path);
// What the installer download reports: its start and end (the destination path) and every
// change of its whole percent.
struct DownloadEvents {
  std::function<void(const std::string&dest)> start, complete;
  std::function<void(int percent)> progress;
};
// Downloads `url` and `url`.sig (https only) into the installers folder as
// gateway-installer.exe and its .sig; the destination path. Both arrive whole or not at all.
Expected<std::string> download_installer(const Context& ctx, const std::string& url,
                                         const DownloadEvents& events,
                                         const platform::DownloadLimits& limits = {});
// Receives the body bytes so far and the declared total (0 when unknown).
using ByteProgress = std::function<void(uint64_t received, uint64_t total)>;
// The update installer's download: the usual limits, and 300 s for the whole transfer.
platform::DownloadLimits update_download_limits();
// Downloads the program's own update installer `url` and `url`.sig into the temporary folder as
// "quorvel_Update_<ms since the epoch>.exe" and its .sig; the path. Each arrives through a
// sibling ".part" file, renamed once both are whole and removed on failure. Progress is reported
// at most every 200 ms of the context's clock.
Expected<std::string> download_update(
    const Context& ctx, const std::string& url, const ByteProgress& progress,
    const platform::DownloadLimits& limits = update_download_limits());
// Opens a store page ("ms-windows-store:" or "https:" addresses only).
Expected<void> open_msix_store(const Context& ctx, const std::string& url);

}  // namespace velmaro::gateway

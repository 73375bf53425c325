// Comparing gateway versions, the update check against the in-package gateway, and the upgrade
// that replaces the installed gateway by the staged one.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>

#include "common/log.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"

namespace velmaro::gateway {
namespace {

using std::chrono::milliseconds;

constexpr uint64_t kVerbTimeoutMs = 30000;
constexpr uint64_t kPoliteStopWaitMs = 5000;
// The pauses add up to 20 × 300 ms = 6 s, the figure quoted in the "verify" error text; the time
// the version calls take comes on top. Change them together.
constexpr int kVerifyAttempts = 20;
constexpr milliseconds kVerifyPause{300};

// One upgrade at a time, process-wide.
std::atomic<bool> g_upgrade_running{false};

// Held by the upgrade that set the flag: the flag is cleared however the upgrade ends.
class UpgradeSlot {
 public:
  // exchange sets the flag and returns its former value in one step, so of two simultaneous
  // upgrades exactly one sees false and becomes the owner.
  UpgradeSlot() : owned_(!g_upgrade_running.exchange(true)) {}
  ~UpgradeSlot() {
    // A rejected upgrade must leave the flag alone, or its quick return would open the slot while
    // the first one is still working.
    if (owned_) g_upgrade_running.store(false);
  }
  // A copy would also believe it owns the slot and clear the flag at its own end, so copying is
  // ruled out.
  UpgradeSlot(const UpgradeSlot&) = delete;
  UpgradeSlot& operator=(const UpgradeSlot&) = delete;
  bool owned() const { return owned_; }

 private:
  bool owned_;
};

// A version piece: a signed decimal number after trimming; anything else counts as 0.
int64_t version_piece(std::string_view piece) {
  piece = detail::trim_unicode(piece);
  // A leading "+" is allowed, but a "+-1" or a lone sign is not a number.
  if (piece.starts_with('+')) {
    // from_chars accepts a minus sign but no plus, so the plus is taken off by hand.
    piece.remove_prefix(1);
    if (piece.starts_with('-')) return 0;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // The whole piece must be used up: "3-beta" counts as 0, not 3. An empty piece and a number too
  // large for 64 bits also give 0.
  if (ec != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

// There is at least one piece: "" gives {0}, "1..2" gives {1, 0, 2} and "v1.2" gives {0, 2}, as
// "v1" is not a number.
std::vector<int64_t> version_pieces(std::string_view text) {
  std::vector<int64_t> out;
  for (size_t start = 0;;) {
    size_t dot = text.find('.', start);
    out.push_back(version_piece(text.substr(start, dot - start)));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

std::string optional_text(const std::optional<std::string>& v) {
  return v ? fmt::format("Some(\"{}\")", *v) : "None";
}

nlohmann::ordered_json optional_json(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// Follows links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0;
}

// The failing stage of the replace step and its text; nullopt on success.
struct StageError {
  std::string stage, error;
};

// Runs stop, copy and start in that order and reports 0 before the stop and 100 after the copy
// attempt, whether or not it succeeded. Trouble while stopping is logged but isn't a failing
// stage; only copy and start can be returned.
std::optional<StageError> stop_replace_start_gateway(const Context& ctx, const Progress& progress,
                                                     const std::string& installed_exe,
                                                     const std::string& staged,
                                                     const std::optional<std::string>& from,
                                                     const std::string& to) {
  VLOG_INFO(kLogTarget, "[gateway-upgrade] {} -> {}, stopping...", optional_text(from), to);
  progress(0);

  std::string flag = stop_flag_path(ctx);
  if (exists(flag)) {
    ::unlink(flag.c_str());
    VLOG_INFO(kLogTarget, "[gateway-upgrade] removed stale stop flag: {}", flag);
  }
  std::optional<std::string> stop_error;
  if (auto r = run_gateway_cli(ctx, installed_exe, {"stop"}, kVerbTimeoutMs); !r) {
    stop_error = r.error();
    VLOG_WARN(kLogTarget, "[gateway-upgrade] CLI stop failed: {}", r.error());
  }
  bool still_alive = false;
  // The process list decides, not the outcome of the stop command: a command that failed is fine
  // if the gateway is gone, and one that succeeded still leads to a forced stop if it isn't.
  if (!wait_gateway_stopped(ctx, kPoliteStopWaitMs)) {
    VLOG_WARN(kLogTarget, "[gateway-upgrade] gateway still running after `stop`, force-stopping");
    if (!force_stop_gateway(ctx)) {
      VLOG_WARN(kLogTarget,
                "[gateway-upgrade] still alive after force stop, continuing with "
                "replace-and-restart{}",
                stop_error ? fmt::format(" (CLI stop error: {})", *stop_error) : "");
      still_alive = true;
    }
  }

  // Goes ahead even with a process still alive, since copy_with_retries can move an executable in
  // use aside and put the new one under its name.
  auto copied = copy_with_retries(ctx, staged, installed_exe);
  progress(100);
  // A survivor still runs the old program, so it gets another forced stop now that the new file is
  // in place. This must come before the flag is removed, because the forced stop writes the flag
  // again.
  if (copied && still_alive) force_stop_gateway(ctx);

  ::unlink(flag.c_str());
  // Started even after a failed copy, so that a gateway stopped above gets a chance to come back
  // with whatever executable is there.
  auto started = run_gateway_cli(ctx, installed_exe, {"start"}, kVerbTimeoutMs);
  // The copy error goes first: it is the earlier cause, and a successful start of the old
  // executable must not hide it.
  if (!copied) return StageError{"copy", copied.error()};
  if (!started) return StageError{"start", started.error()};
  return std::nullopt;
}

}  // namespace

// Compares piece by piece as numbers, with missing pieces as 0: "1.10" is above "1.9", and "1.2"
// equals "1.2.0". The first difference decides.
std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  auto pa = version_pieces(a), pb = version_pieces(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    int64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

// Reports a failed probe inside the JSON, with ok false and the stage "probe". As it goes through
// probe_gateway, a mere check also stages the bundled installer.
nlohmann::ordered_json check_bundled_gateway_update(const Context& ctx) {
  auto probe = probe_gateway(ctx);
  nlohmann::ordered_json j;
  if (!probe) {
    VLOG_WARN(kLogTarget, "[gateway-check] gateway probe failed: {}", probe.error());
    j["ok"] = false;
    j["hasUpdate"] = false;
    j["stage"] = "probe";
    j["error"] = probe.error();
    return j;
  }
  const GatewayProbe& p = *probe;
  if (p.installed) {
    // An unknown installed version counts as outdated. An installed version equal to or newer than
    // the bundled one is up to date, so a downgrade is never offered.
    bool has_update =
        !p.installed_version || compare_versions(p.bundled_version, *p.installed_version) > 0;
    j["ok"] = true;
    j["hasUpdate"] = has_update;
    j["reason"] = has_update ? "update_available" : "up_to_date";
    j["installedVersion"] = optional_json(p.installed_version);
    j["bundledVersion"] = p.bundled_version;
    j["installedExe"] = p.installed_exe;
    j["running"] = p.running;
    j["source"] = "file";
    return j;
  }
  VLOG_INFO(kLogTarget,
            "[gateway-check] gateway not installed: installedExe={}, exists={}, running={}, "
            "bundledVersion={}",
            p.installed_exe, exists(p.installed_exe), p.running, optional_text(p.bundled_version));
  // A missing gateway is a valid answer rather than an error: ok is true, and there is nothing to
  // update.
  j["ok"] = true;
  j["hasUpdate"] = false;
  j["reason"] = "not_installed";
  j["installedVersion"] = nullptr;
  j["bundledVersion"] = p.bundled_version;
  j["installedExe"] = p.installed_exe;
  j["running"] = p.running;
  return j;
}

nlohmann::ordered_json upgrade_bundled_gateway(const Context& ctx, const Progress& progress) {
  nlohmann::ordered_json j;
  // Taken before the probe, because probing can itself stop a gateway and write files. The slot is
  // held until this function returns, verification included.
  UpgradeSlot slot;
  if (!slot.owned()) {
    VLOG_INFO(kLogTarget, "[gateway-upgrade] another upgrade is already running, skipped");
    j["ok"] = true;
    j["action"] = "none";
    j["reason"] = "in_progress";
    return j;
  }
  auto probe = probe_gateway(ctx);
  if (!probe) {
    VLOG_WARN(kLogTarget, "[gateway-upgrade] gateway probe failed: {}", probe.error());
    j["ok"] = false;
    j["stage"] = "probe";
    j["error"] = probe.error();
    return j;
  }
  const GatewayProbe& p = *probe;
  // Fills in the reply for a run that changes nothing; the versions are added only where the
  // caller asks for them.
  auto nothing_done = [&](const char* reason, bool versions) {
    j["ok"] = true;
    j["action"] = "none";
    j["reason"] = reason;
    if (versions) {
      j["installedVersion"] = optional_json(p.installed_version);
      j["bundledVersion"] = p.bundled_version;
    }
    return j;
  };
  if (!p.installed) return nothing_done("not_installed", false);
  // An empty version would compare as 0 and could pass for "up_to_date" against any real installed
  // version, so it is reported as a probe failure before the comparison.
  if (p.bundled_version.empty()) {
    j["ok"] = false;
    j["stage"] = "probe";
    j["error"] = "bundled gateway version was empty (CLI --version on bundled installer failed)";
    return j;
  }
  // With no installed version known there is nothing to compare, and the upgrade goes on.
  if (p.installed_version && compare_versions(p.bundled_version, *p.installed_version) <= 0)
    return nothing_done("up_to_date", true);
  // Checked before anything is stopped or overwritten, so a gateway under WindowsApps is left
  // running untouched.
  if (is_windowsapps_path(p.installed_exe)) {
    VLOG_INFO(kLogTarget, "[gateway-upgrade] gateway is package-managed ({}), skip self-upgrade",
              p.installed_exe);
    return nothing_done("managed_by_package", true);
  }

  const std::string& to = p.bundled_version;
  auto failed = stop_replace_start_gateway(ctx, progress, p.installed_exe, p.staged_installer,
                                           p.installed_version, to);
  auto stage_failure = [&](const std::string& stage, const std::string& error) {
    j["ok"] = false;
    j["stage"] = stage;
    j["error"] = error;
    j["from"] = optional_json(p.installed_version);
    j["to"] = to;
    return j;
  };
  if (failed) {
    VLOG_WARN(kLogTarget, "[gateway-upgrade] failed at {}: {}", failed->stage, failed->error);
    return stage_failure(failed->stage, failed->error);
  }

  for (int attempt = 1; attempt <= kVerifyAttempts; ++attempt) {
    ctx.ops.clock().sleep_for(kVerifyPause);
    auto v = gateway_version_blocking(ctx, p.installed_exe);
    // A failed call, an empty answer and an older version all lead to another try. With 1.4.0
    // expected, 1.3.9 is retried while 1.4.0 and 1.4.1 are accepted.
    if (!v || v->empty() || compare_versions(*v, to) < 0) continue;
    VLOG_INFO(kLogTarget, "[gateway-upgrade] verified: {} -> {}",
              optional_text(p.installed_version), *v);
    j["ok"] = true;
    j["action"] = "upgraded";
    j["from"] = optional_json(p.installed_version);
    j["to"] = to;
    j["verified"] = true;
    j["verifiedVersion"] = *v;
    return j;
  }
  VLOG_WARN(kLogTarget, "[gateway-upgrade] 覆盖成功但 CLI --version 未回报新版本（期望 {}）", to);
  // By now the copy and the start have succeeded, so this failure leaves the new executable in
  // place; nothing is rolled back.
  return stage_failure(
      "verify",
      fmt::format("gateway --version did not report the new version within 6s (expected {})", to));
}

}  // namespace velmaro::gateway

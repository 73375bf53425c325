// Staging the in-package installer: the packaged program copies its gateway-installer.exe into
// the default gateway home, after clearing traces of a gateway installed from elsewhere.
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "common/log.h"
#include "common/text.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"
#include "platform/paths.h"

namespace velmaro::gateway {
namespace {

using detail::folded_path;
using detail::is_file;
using detail::join;

constexpr std::string_view kLoginEntry = "quorvel-gateway";
constexpr std::string_view kTasks[] = {"quorvel-gateway-autostart",
                                       "quorvel-gateway-dev-autostart"};

// Stagings never overlap: the probe and the command may both ask for one.
std::mutex g_staging_mu;

// An autostart entry that points into a temporary or a WindowsApps folder.
bool is_stray_entry(const std::optional<std::string>& text) {
  if (!text) return false;
  std::string folded = folded_path(*text);
  return folded.find("\\temp\\") != std::string::npos ||
         folded.find("\\windowsapps\\") != std::string::npos;
}

bool same_bytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  char ba[65536], bb[65536];
  for (;;) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    if (fa.gcount() != fb.gcount()) return false;
    if (std::string_view(ba, static_cast<size_t>(fa.gcount())) !=
        std::string_view(bb, static_cast<size_t>(fb.gcount())))
      return false;
    if (fa.gcount() == 0) return true;
  }
}

bool mtime_not_earlier(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec >= b.st_mtim.tv_nsec;
}

// The staged copy may be kept: a regular file of the same size, not older than the package's,
// and, as it lies in a user-writable folder and is run later, with the very same bytes.
bool can_reuse(const std::string& dest, const std::string& src) {
  struct stat d, s;
  if (::lstat(dest.c_str(), &d) != 0 || ::stat(src.c_str(), &s) != 0) return false;
  return S_ISREG(d.st_mode) && d.st_size == s.st_size && mtime_not_earlier(d, s) &&
         same_bytes(dest, src);
}

}  // namespace

Expected<std::string> stage_bundled_gateway_installer(const Context& ctx) {
  if (!is_packaged_app(ctx.ops)) return failure("not an MSIX install");
  std::lock_guard lock(g_staging_mu);

  auto own = ctx.ops.own_exe_path();
  if (!own) return failure("failed to get current exe: " + own.error());
  auto root = detail::parent_of(*own);
  if (!root) return failure("failed to get package root");
  std::string src;
  for (const std::string& c :
       {join(*root, kGatewayExeName), join(join(*root, "gateway"), kGatewayExeName)}) {
    if (is_file(c)) {
      src = c;
      break;
    }
  }
  if (src.empty())
    return failure(fmt::format("bundled gateway installer not found under {}", *root));

  std::string install_dir = default_gateway_home();
  if (int e = platform::create_dirs(install_dir, 0777))
    return failure(fmt::format("create install dir {} failed: {}", install_dir, os_error_text(e)));
  std::string dest = join(install_dir, kGatewayExeName);

  std::optional<std::string> login_text = ctx.ops.login_entry(kLoginEntry);
  std::vector<std::string_view> stray_tasks;
  for (std::string_view task : kTasks)
    if (is_stray_entry(ctx.ops.task_definition(task))) stray_tasks.push_back(task);
  size_t stray_count = stray_tasks.size() + (is_stray_entry(login_text) ? 1 : 0);
  auto running = find_running_gateway_exe(ctx.ops);
  bool running_stray = false;
  if (running && !is_windowsapps_path(*running)) {
    auto parent = detail::parent_of(*running);
    running_stray = folded_path(parent.value_or("")) != folded_path(install_dir);
  }

  if (running_stray || stray_count > 0) {
    VLOG_WARN(kLogTarget,
              "[gateway-install] legacy gateway detected (runningStray={}, autostartStray={}) -> "
              "uninstalling before staging",
              running_stray, stray_count);
    std::vector<std::string> notes;
    if (running_stray) {
      if (is_file(*running)) {
        auto r = run_gateway_cli(ctx, *running, {"uninstall"}, 30000);
        notes.push_back(r ? "legacy uninstall ok: " + *running
                          : "legacy uninstall failed: " + r.error());
      }
      force_stop_gateway(ctx);
      notes.push_back("legacy process stopped: " + *running);
    }
    // Only the entries that point elsewhere go: the good ones keep the installed gateway
    // starting at login.
    for (std::string_view task : stray_tasks)
      if (ctx.ops.delete_task(task))
        notes.push_back("removed scheduled task: " + std::string(task));
    if (is_stray_entry(login_text) && ctx.ops.delete_login_entry(kLoginEntry))
      notes.push_back("removed HKCU Run value: " + std::string(kLoginEntry));
    for (const auto& note : notes) VLOG_INFO(kLogTarget, "[gateway-install] {}", note);
  }

  if (can_reuse(dest, src)) {
    VLOG_INFO(kLogTarget, "[gateway-install] reusing installed installer: {}", dest);
    return dest;
  }
  if (auto exe = find_running_gateway_exe(ctx.ops); exe && !is_windowsapps_path(*exe))
    force_stop_gateway(ctx);
  VELMARO_TRY(copy_with_retries(ctx, src, dest));
  VLOG_INFO(kLogTarget, "[gateway-install] bundled installer staged: {} -> {}", src, dest);
  return dest;
}

}  // namespace velmaro::gateway

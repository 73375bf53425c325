// Where the gateway lives, and whether this program runs from a package.
#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "common/log.h"
#include "common/text.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"
#include "platform/paths.h"

namespace velmaro::gateway {

namespace detail {

// An existing regular file: a folder or a dangling link does not count.
bool is_file(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// An empty `dir` gives "/name", a path at the root and not a relative one.
std::string join(const std::string& dir, std::string_view name) {
  if (!dir.empty() && dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The root is its own parent and a bare file name has none, so both answer nullopt:
// "/opt/gw/a.exe" gives "/opt/gw", while "a.exe" and "/" give nothing.
std::optional<std::string> parent_of(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
  return p.parent_path().string();
}

// Lower-cased with "/" and "\" alike, for the Windows-shaped path tests.
std::string folded_path(std::string_view path) {
  std::string out = unicode_lower(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace detail

using detail::folded_path;
using detail::is_file;
using detail::join;
using detail::parent_of;

std::string default_gateway_home() {
  auto base = platform::local_app_data();
  // Without a home folder this becomes "/.local/share", so the result stays absolute.
  std::string dir = base ? *base : platform::home_dir().value_or("") + "/.local/share";
  return join(dir, "Velmaro");
}

std::optional<std::string> find_running_gateway_exe(platform::SystemOps& ops) {
  auto exe = ops.running_gateway_exe();
  if (!exe || !is_file(*exe)) return std::nullopt;
  return exe;
}

std::optional<std::string> current_package_family_name(platform::SystemOps& ops) {
  return ops.package_family_name();
}

// A package identity settles it; the path of our own executable is only the fallback, and a
// failure to read that path counts as not packaged.
bool is_packaged_app(platform::SystemOps& ops) {
  if (current_package_family_name(ops)) return true;
  auto exe = ops.own_exe_path();
  if (!exe) return false;
  std::string path = *exe;  // letter case as it is, separators alike
  for (char& c : path)
    if (c == '/') c = '\\';
  return path.find("\\WindowsApps\\") != std::string::npos;
}

bool is_windowsapps_path(std::string_view path) {
  // The separators on both sides demand a whole folder name with something below it:
  // "C:/WindowsApps/x" matches, "C:/MyWindowsApps/x" and a path ending in "WindowsApps" do not.
  return folded_path(path).find("\\windowsapps\\") != std::string::npos;
}

MsixInfo msix_info(platform::SystemOps& ops) {
  // The name can be empty while is_msix is true, when only the executable's path gave the package
  // away.
  return {is_packaged_app(ops), current_package_family_name(ops).value_or("")};
}

// The first hit wins: the default folder if it holds the gateway, then the folder of a running
// one, then the package's own folders. With no hit the default is returned although no gateway is
// there, so callers must still check for the file.
std::string resolve_gateway_home(platform::SystemOps& ops) {
  std::string d = default_gateway_home();
  if (is_file(join(d, kGatewayExeName))) {
    VLOG_INFO(kLogTarget, "[gateway] gateway home dir = {}", d);
    return d;
  }
  if (auto exe = find_running_gateway_exe(ops)) {
    // The running file's name is not compared with kGatewayExeName, so installed_gateway_exe_path
    // may name a file that this folder lacks.
    if (auto p = parent_of(*exe)) {
      VLOG_INFO(kLogTarget, "[gateway] gateway home dir (from process) = {}", *p);
      return *p;
    }
  }
  if (is_packaged_app(ops)) {
    auto own = ops.own_exe_path();
    auto root = own.ok() ? parent_of(*own) : std::nullopt;
    if (!root) return d;
    for (const std::string& c : {*root, join(*root, "gateway")}) {
      if (is_file(join(c, kGatewayExeName))) {
        VLOG_INFO(kLogTarget, "[gateway] gateway home dir (bundled) = {}", c);
        return c;
      }
    }
  }
  return d;
}

// The answer stays fixed until the process ends, even if a gateway later appears in a place that
// ranks higher.
std::string gateway_home() {
  // Concurrent first callers wait for the one resolution and all see its value.
  static const std::string home = resolve_gateway_home(platform::system_ops());
  return home;
}

std::string installed_gateway_exe_path(const Context& ctx) {
  return join(ctx.home(), kGatewayExeName);
}

Context process_context() {
  return Context{platform::system_ops(), &gateway_home};
}

}  // namespace velmaro::gateway

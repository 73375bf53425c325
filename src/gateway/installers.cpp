// Installers: the program's own update installer started detached, the gateway installer and
// uninstaller run elevated, and the store page of packaged builds. An installer runs only from a
// private copy whose signature was checked, and nothing runs elevated from a place that another
// user could swap it in.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "common/log.h"
#include "common/text.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"
#include "platform/paths.h"

namespace velmaro::gateway {
namespace {

constexpr std::string_view kAllowedExtensions[] = {".exe", ".msi", ".msix", ".appx", ".appxbundle",
                                                   ".dmg", ".pkg", ".deb",  ".rpm"};

// ".exe" for "Setup.EXE"; empty for no extension, a name whose only dot leads, or a name that
// is not UTF-8.
std::string installer_extension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || !is_valid_utf8(name)) return "";
  return "." + unicode_lower(name.substr(dot + 1));
}

bool ends_with_exe(std::string_view path) {
  return unicode_lower(path).ends_with(".exe");
}

bool exists(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0;
}

// A folder of our own (0700) holding the copy of an installer and of its signature; removed
// with everything in it unless kept for an installer that runs on after us.
class PrivateCopy {
 public:
  ~PrivateCopy() {
    if (!dir_.empty() && !keep_) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  PrivateCopy() = default;
  PrivateCopy(PrivateCopy&& o) noexcept
      : dir_(std::exchange(o.dir_, {})), file_(std::move(o.file_)), keep_(o.keep_) {}
  PrivateCopy& operator=(PrivateCopy&&) = delete;

  const std::string& file() const { return file_; }
  void keep() { keep_ = true; }

  static Expected<PrivateCopy> make(const std::string& source) {
    std::string temp = platform::temp_dir();
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    std::string templ = temp + "/velmaro-installer-XXXXXX";
    if (!::mkdtemp(templ.data())) return failure("复制安装器失败: " + os_error_text(errno));
    PrivateCopy copy;
    copy.dir_ = templ;
    std::string name = std::filesystem::path(source).filename().string();
    copy.file_ = detail::join(templ, name);
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy_file(source, copy.file_, ec);
    if (ec) return failure("复制安装器失败: " + ec.message());
    fs::permissions(copy.file_, fs::perms::owner_all, ec);
    // A missing signature stays missing; the check then names it.
    if (exists(source + ".sig")) fs::copy_file(source + ".sig", copy.file_ + ".sig", ec);
    if (ec) return failure("复制安装器失败: " + ec.message());
    return copy;
  }

 private:
  std::string dir_, file_;
  bool keep_ = false;
};

// A private copy of `path` that carries a valid signature.
Expected<PrivateCopy> checked_copy(const Context& ctx, const std::string& path) {
  auto copy = PrivateCopy::make(path);
  if (!copy) return copy;
  VELMARO_TRY(ctx.ops.verify_installer(copy->file()));
  return copy;
}

std::optional<std::string> absolute(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

bool trusted_owner(const struct stat& sb) {
  return sb.st_uid == ::getuid() || sb.st_uid == 0;
}

// Nobody but this user and root can change or replace the file: it and every folder above it
// belong to one of them, none of them may be written by others, except that a sticky folder
// (like /tmp) keeps others from replacing what is not theirs.
bool replaceable_by_others(const std::string& real) {
  struct stat sb;
  if (::stat(real.c_str(), &sb) != 0 || !trusted_owner(sb) || (sb.st_mode & (S_IWGRP | S_IWOTH)))
    return true;
  std::filesystem::path dir = std::filesystem::path(real).parent_path();
  for (;;) {
    if (::stat(dir.c_str(), &sb) != 0 || !trusted_owner(sb)) return true;
    if ((sb.st_mode & (S_IWGRP | S_IWOTH)) && !(sb.st_mode & S_ISVTX)) return true;
    if (dir == dir.root_path() || !dir.has_parent_path()) return false;
    dir = dir.parent_path();
  }
}

// The elevated run of `path`, after making sure that what runs is what the user meant.
Expected<uint32_t> run_elevated_checked(const Context& ctx, const std::string& path,
                                        const std::string& param) {
  auto real = absolute(path);
  if (!real || replaceable_by_others(*real))
    return failure(fmt::format("拒绝提权运行：{} 可被其他用户替换", path));
  return ctx.ops.run_elevated(*real, param);
}

}  // namespace

std::string installers_dir() {
  return detail::join(default_gateway_home(), "installers");
}

Expected<void> execute_installer(const Context& ctx, const std::string& path) {
  std::string ext = installer_extension(path);
  bool allowed = false;
  for (std::string_view a : kAllowedExtensions) allowed = allowed || ext == a;
  if (!allowed) return failure(fmt::format("Installer extension not allowed: {}", ext));
  if (!exists(path)) return failure(fmt::format("Installer not found: {}", path));
  auto copy = checked_copy(ctx, path);
  VELMARO_TRY(copy);
  if (auto started = platform::start_detached({copy->file(), "/P", "/UPDATE", "/R"}); !started)
    return failure(fmt::format("启动安装器失败：{}", started.error()));
  copy->keep();  // the installer runs from it after we have gone
  VLOG_INFO(kLogTarget, "[gateway-install] update installer started: {}", copy->file());
  return {};
}

Expected<void> run_installer(const Context& ctx, const std::string& path,
                             const Progress& progress) {
  if (!ends_with_exe(path)) return failure("Only .exe files can be run");
  if (!exists(path)) return failure(fmt::format("Installer not found: {}", path));
  auto copy = checked_copy(ctx, path);
  VELMARO_TRY(copy);
  progress(0);
  progress(30);
  auto code = run_elevated_checked(ctx, copy->file(), "install");
  VELMARO_TRY(code);
  progress(100);
  if (*code != 0) return failure(fmt::format("Installer exited with code {}", *code));
  return {};
}

Expected<void> uninstall_gateway(const Context& ctx, const std::optional<std::string>& path) {
  std::string target;
  if (path && !detail::trim_unicode(*path).empty()) {
    if (!exists(*path)) return failure(fmt::format("指定的网关程序不存在: {}", *path));
    target = *path;
  } else {
    std::string temp = platform::temp_dir();
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    for (const std::string& c :
         {installed_gateway_exe_path(ctx), detail::join(installers_dir(), kGatewayExeName),
          detail::join(temp, "gateway-installer-bundled.exe")}) {
      if (exists(c)) {
        target = c;
        break;
      }
    }
    if (target.empty()) return failure("未找到本机已安装的默认网关程序，无法卸载");
  }
  if (!ends_with_exe(target)) return failure("Only .exe files can be run");
  auto code = run_elevated_checked(ctx, target, "uninstall");
  VELMARO_TRY(code);
  if (*code != 0) return failure(fmt::format("卸载程序退出码 {}", *code));
  return {};
}

Expected<void> open_msix_store(const Context& ctx, const std::string& url) {
  std::string lower = ascii_lower(url);
  if (!lower.starts_with("ms-windows-store:") && !lower.starts_with("https:"))
    return failure("Failed to open Microsoft Store: unsupported address");
  if (auto opened = ctx.ops.open_store_address(url); !opened)
    return failure("Failed to open Microsoft Store: " + opened.error());
  return {};
}

}  // namespace velmaro::gateway

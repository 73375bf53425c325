// Downloading the gateway installer with its signature into the installers folder. The old
// installer stays in place until the new one and its signature have both arrived whole.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "common/text.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"
#include "platform/download.h"
#include "platform/paths.h"

namespace velmaro::gateway {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kService = "quorvel-gateway";
// A detached Ed25519 signature is 64 bytes; anything much larger is not one.
constexpr uint64_t kMaxSignatureBytes = 4096;

// The failure text of a download that did not arrive whole; nullopt when it did.
std::optional<std::string> download_failure(const platform::Fetched& f) {
  if (f.create_errno) return "创建文件失败: " + os_error_text(f.create_errno);
  if (!f.refused_redirect.empty())
    return fmt::format("下载请求失败: 不允许重定向到 {}（只允许 https）", f.refused_redirect);
  if (f.status == 0) return "下载请求失败: " + f.transfer_error;
  if (f.status < 200 || f.status >= 300) return fmt::format("下载请求失败: HTTP {}", f.status);
  if (f.write_errno) return "写入文件失败: " + os_error_text(f.write_errno);
  if (!f.transfer_error.empty()) return "下载中断: " + f.transfer_error;
  if (f.sync_errno) return "写入文件失败: " + os_error_text(f.sync_errno);
  if (f.declared && *f.declared != f.received)
    return fmt::format("下载中断: 收到 {} 字节，应为 {} 字节", f.received, *f.declared);
  return std::nullopt;
}

// Puts `from` in the place of `to`. Where the old file cannot be replaced (a running gateway
// holds it), the gateway is stopped and the old file deleted first.
std::optional<std::string> replace_file(const Context& ctx, const std::string& from,
                                        const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  int first = errno;
  VLOG_WARN(kLogTarget, "[gateway-install] cannot replace {}: {}", to, os_error_text(first));
  ctx.ops.kill_gateway_trees();
  ctx.ops.clock().sleep_for(milliseconds(500));
  ctx.ops.stop_service(kService);
  ctx.ops.clock().sleep_for(milliseconds(1000));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (::unlink(to.c_str()) == 0 || errno == ENOENT) {
      VLOG_INFO(kLogTarget, "[gateway-install] 已删除旧安装包");
      break;
    }
    VLOG_WARN(kLogTarget, "[gateway-install] 重试删除文件 ({}): {}", attempt, os_error_text(errno));
    if (attempt < 3) ctx.ops.clock().sleep_for(milliseconds(500));
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return "替换旧安装包失败: " + os_error_text(errno);
}

}  // namespace

Expected<std::string> download_installer(const Context& ctx, const std::string& url,
                                         const DownloadEvents& events,
                                         const platform::DownloadLimits& limits) {
  if (!platform::download_url_allowed(url))
    return failure(fmt::format("下载请求失败: 不支持的地址 {}（只允许 https）", url));
  std::string dir = installers_dir();
  if (int e = platform::create_dirs(dir, 0755))
    return failure(fmt::format("创建文件失败: {}", os_error_text(e)));
  const std::string dest = detail::join(dir, kGatewayExeName);
  const std::string part = dest + ".part", sig_part = dest + ".sig.part";
  events.start(dest);

  int last_percent = -1;
  auto body = platform::fetch_to_file(url, part, limits, [&](uint64_t received, uint64_t total) {
    if (total == 0) return;
    int percent = static_cast<int>(std::min<uint64_t>(100, received * 100 / total));
    if (percent == last_percent) return;
    last_percent = percent;
    events.progress(percent);
  });
  if (auto err = download_failure(body)) {
    ::unlink(part.c_str());
    VLOG_WARN(kLogTarget, "[gateway-install] installer download failed: {}", *err);
    return failure(*err);
  }

  platform::DownloadLimits sig_limits = limits;
  sig_limits.max_bytes = kMaxSignatureBytes;
  auto sig = platform::fetch_to_file(url + ".sig", sig_part, sig_limits);
  if (auto err = download_failure(sig)) {
    ::unlink(part.c_str());
    ::unlink(sig_part.c_str());
    return failure("签名文件" + *err);
  }

  // The signature first: an old installer beside a new signature fails its check, never runs.
  for (auto [from, to] : {std::pair{sig_part, dest + ".sig"}, std::pair{part, dest}}) {
    if (auto err = replace_file(ctx, from, to)) {
      ::unlink(part.c_str());
      ::unlink(sig_part.c_str());
      return failure(*err);
    }
  }
  VLOG_INFO(kLogTarget, "[gateway-install] installer downloaded: {} ({} bytes)", dest,
            body.received);
  events.complete(dest);
  return dest;
}

}  // namespace velmaro::gateway

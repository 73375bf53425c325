// Downloading installers with their signatures: the gateway installer into the installers folder
// (the old one stays in place until the new one and its signature have both arrived whole), and
// the program's own update installer into the temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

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
// The page hears of the update's progress at most this often.
constexpr milliseconds kUpdateProgressEvery{200};

// Done when the download arrived whole, else the failure text.
Expected<void> download_failure(const platform::Fetched& f) {
  if (f.create_errno) return failure("创建文件失败: " + os_error_text(f.create_errno));
  if (!f.refused_redirect.empty())
    return failure(
        fmt::format("下载请求失败: 不允许重定向到 {}（只允许 https）", f.refused_redirect));
  if (f.status == 0) return failure("下载请求失败: " + f.transfer_error);
  if (f.status < 200 || f.status >= 300)
    return failure(fmt::format("下载请求失败: HTTP {}", f.status));
  if (f.write_errno) return failure("写入文件失败: " + os_error_text(f.write_errno));
  if (!f.transfer_error.empty()) return failure("下载中断: " + f.transfer_error);
  if (f.sync_errno) return failure("写入文件失败: " + os_error_text(f.sync_errno));
  if (f.declared && *f.declared != f.received)
    return failure(fmt::format("下载中断: 收到 {} 字节，应为 {} 字节", f.received, *f.declared));
  return {};
}

// Puts `from` in the place of `to`. Where the old file cannot be replaced (a running gateway
// holds it), the gateway is stopped and the old file deleted first.
Expected<void> replace_file(const Context& ctx, const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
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
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return failure("替换旧安装包失败: " + os_error_text(errno));
}

// Fetches `url` into `part` and `url`.sig into `sig_part`; on failure neither part is left.
Expected<void> fetch_signed(const std::string& url, const std::string& part,
                            const std::string& sig_part, const platform::DownloadLimits& limits,
                            const platform::DownloadProgress& progress) {
  auto body = download_failure(platform::fetch_to_file(url, part, limits, progress));
  if (!body) {
    ::unlink(part.c_str());
    ::unlink(sig_part.c_str());
    return body;
  }
  platform::DownloadLimits sig_limits = limits;
  sig_limits.max_bytes = kMaxSignatureBytes;
  auto sig = download_failure(platform::fetch_to_file(url + ".sig", sig_part, sig_limits));
  if (!sig) {
    ::unlink(part.c_str());
    ::unlink(sig_part.c_str());
    return failure("签名文件" + sig.error());
  }
  return {};
}

// Creates `path` empty, refusing anything already there: a file or link planted under a shared
// temporary folder is never written through.
Expected<void> create_fresh(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return failure("创建文件失败: " + os_error_text(errno));
  ::close(fd);
  return {};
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
  auto percent_progress = [&](uint64_t received, uint64_t total) {
    if (total == 0) return;
    int percent = static_cast<int>(std::min<uint64_t>(100, received * 100 / total));
    if (percent == last_percent) return;
    last_percent = percent;
    events.progress(percent);
  };
  if (auto fetched = fetch_signed(url, part, sig_part, limits, percent_progress); !fetched) {
    VLOG_WARN(kLogTarget, "[gateway-install] installer download failed: {}", fetched.error());
    return failure(fetched.error());
  }

  // The signature first: an old installer beside a new signature fails its check, never runs.
  for (auto [from, to] : {std::pair{sig_part, dest + ".sig"}, std::pair{part, dest}}) {
    if (auto replaced = replace_file(ctx, from, to); !replaced) {
      ::unlink(part.c_str());
      ::unlink(sig_part.c_str());
      return failure(replaced.error());
    }
  }
  VLOG_INFO(kLogTarget, "[gateway-install] installer downloaded: {}", dest);
  events.complete(dest);
  return dest;
}

Expected<std::string> download_update(const Context& ctx, const std::string& url,
                                      const ByteProgress& progress,
                                      const platform::DownloadLimits& limits) {
  if (!platform::download_url_allowed(url))
    return failure(fmt::format("下载请求失败: 不支持的地址 {}（只允许 https）", url));
  std::string dir = platform::temp_dir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  auto ms =
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::string dest = detail::join(dir, fmt::format("quorvel_Update_{}.exe", ms));
  const std::string part = dest + ".part", sig_part = dest + ".sig.part";
  VELMARO_TRY(create_fresh(part));
  if (auto created = create_fresh(sig_part); !created) {
    ::unlink(part.c_str());
    return failure(created.error());
  }

  platform::Clock& clock = ctx.ops.clock();
  std::optional<std::chrono::steady_clock::time_point> last;
  auto throttled = [&](uint64_t received, uint64_t total) {
    auto now = clock.now();
    if (last && now - *last < kUpdateProgressEvery) return;
    last = now;
    progress(received, total);
  };
  if (auto fetched = fetch_signed(url, part, sig_part, limits, throttled); !fetched) {
    VLOG_WARN(kLogTarget, "[update] installer download failed: {}", fetched.error());
    return failure(fetched.error());
  }
  // The signature first: the installer's name never stands without the signature beside it.
  for (auto [from, to] : {std::pair{sig_part, dest + ".sig"}, std::pair{part, dest}}) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      std::string err = "保存安装包失败: " + os_error_text(errno);
      for (const std::string& p : {part, sig_part, dest + ".sig"}) ::unlink(p.c_str());
      return failure(err);
    }
  }
  VLOG_INFO(kLogTarget, "[update] installer downloaded: {}", dest);
  return dest;
}

platform::DownloadLimits update_download_limits() {
  platform::DownloadLimits limits;
  limits.total_seconds = 300;
  // The installer runs within moments or not at all: a crash means a new download, under a new
  // name, so waiting for the disk buys nothing.
  limits.sync = false;
  return limits;
}

}  // namespace velmaro::gateway

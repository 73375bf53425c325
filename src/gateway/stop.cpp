// Stopping every gateway process and replacing the gateway's executable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/log.h"
#include "common/text.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"
#include "platform/fd.h"
#include "platform/paths.h"

namespace velmaro::gateway {
namespace {

using std::chrono::milliseconds;

// Staging also knows a second, "dev" task name; only this one is ended by a forced stop.
constexpr std::string_view kAutostartTask = "quorvel-gateway-autostart";
constexpr std::string_view kService = "quorvel-gateway";
// With kWaitPerPassMs this bounds the waiting of a forced stop to roughly 8 × 2 s = 16 s.
constexpr int kKillPasses = 8;
constexpr uint64_t kWaitPerPassMs = 2000;
constexpr milliseconds kPollPeriod{300};
// A pause follows each failed attempt, the last one included, so a copy that keeps failing sleeps
// 5 × 600 ms = 3 s in total.
constexpr int kCopyAttempts = 5;
constexpr milliseconds kCopyPause{600};

// Empty when the file can't be opened or its cleaned text doesn't parse as a number. Cleaning
// first lets a byte order mark or a trailing newline pass.
std::optional<uint32_t> read_pid_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::parse_u32(clean_cli_output(text));
}

std::string pid_list(const std::vector<uint32_t>& pids) {
  std::string out = "[";
  for (size_t i = 0; i < pids.size(); ++i) out += (i ? ", " : "") + std::to_string(pids[i]);
  return out + "]";
}

// `dest` with its extension replaced: gateway-installer.exe → gateway-installer.old.exe.
std::string locked_copy_path(const std::string& dest) {
  size_t slash = dest.rfind('/');
  size_t dot = dest.rfind('.');
  // A dot counts as the start of an extension only inside the last path component and not as its
  // first character. "a.b/tool" and "dir/.tool" thus keep their full names and just get the suffix
  // appended.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return dest + ".old.exe";
  return dest.substr(0, dot) + ".old.exe";
}

// Looks at the name itself without following a link, so a dangling link counts as present: it
// occupies the name too.
bool exists(const std::string& path) {
  struct stat sb;
  return ::lstat(path.c_str(), &sb) == 0;
}

// A failed copy: its cause, and whether the source was to blame (then `dest` is not touched).
struct CopyError {
  std::string cause;
  bool source = false;
};

// Writes src's bytes, mode and modification time into a fresh sibling of `dest`, then renames it
// into place: `dest` is either the old file or the whole new one, never a partial copy.
std::optional<CopyError> copy_file(const std::string& src, const std::string& dest) {
  platform::UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat sb;
  // The checks and the metadata come from the opened descriptor, so they describe the very file
  // whose bytes are read below, even if the path is changed meanwhile.
  if (!in.valid() || ::fstat(in.get(), &sb) != 0) return CopyError{os_error_text(errno), true};
  if (!S_ISREG(sb.st_mode))
    return CopyError{os_error_text(S_ISDIR(sb.st_mode) ? EISDIR : EINVAL), true};

  // A sibling of dest lies in the same folder, which lets the final rename replace dest in one
  // step. mkostemp writes the chosen name back into this string, so later uses of temp name the
  // real file.
  std::string temp = dest + ".partial-XXXXXX";
  platform::UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out.valid()) return CopyError{os_error_text(errno)};
  // Takes the error number by value, so closing and unlinking can't overwrite errno before the
  // text is made from it.
  auto fail = [&](int e, bool source) {
    out.reset();
    ::unlink(temp.c_str());
    return CopyError{os_error_text(e), source};
  };
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno, true);
    if (n == 0) break;
    if (!platform::write_all(out.get(), std::string_view(buf, static_cast<size_t>(n))))
      return fail(errno, false);
  }
  // Set after the last write, since writing would move the modification time again. Staging relies
  // on the kept time: it reuses a copy only if that is not older than the package's file. The sync
  // comes before the rename, so dest doesn't get its new name ahead of its contents.
  struct timespec times[2] = {sb.st_atim, sb.st_mtim};
  if (::fchmod(out.get(), sb.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0 ||
      ::fsync(out.get()) != 0)
    return fail(errno, false);
  out.reset();
  if (::rename(temp.c_str(), dest.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return CopyError{os_error_text(e)};
  }
  return std::nullopt;
}

}  // namespace

std::string stop_flag_path(const Context& ctx) {
  return detail::join(ctx.home(), ".gateway-stop-flag");
}

std::vector<uint32_t> list_gateway_pids(const Context& ctx) {
  return ctx.ops.gateway_pids();
}

bool is_gateway_running(const Context& ctx) {
  return !list_gateway_pids(ctx).empty();
}

// Looks before it checks the deadline, so a timeout of 0 still gets one look. The wait can overrun
// by up to about one poll period: with 2000 ms the last look comes near 2100 ms.
bool wait_gateway_stopped(const Context& ctx, uint64_t timeout_ms) {
  auto& clock = ctx.ops.clock();
  auto deadline = clock.now() + milliseconds(timeout_ms);
  for (;;) {
    if (!is_gateway_running(ctx)) return true;
    if (clock.now() >= deadline) return false;
    clock.sleep_for(kPollPeriod);
  }
}

// Ends the autostart task and the service before killing processes, and returns true once no
// gateway process is listed. A failure to write the stop flag is only logged. The flag is left
// behind on return; a caller that starts the gateway again has to remove it, as the upgrade does.
bool force_stop_gateway(const Context& ctx) {
  std::string home = ctx.home();
  platform::create_dirs(home, 0777);
  std::string flag = stop_flag_path(ctx);
  {
    std::ofstream f(flag, std::ios::binary | std::ios::trunc);
    f << "1";
    // Closing flushes the buffered byte, so a write error shows up in the stream state tested
    // next.
    f.close();
    if (!f)
      VLOG_WARN(kLogTarget, "[gateway-upgrade] write stop flag failed: {}", os_error_text(errno));
    else
      VLOG_INFO(kLogTarget, "[gateway-upgrade] stop flag written: {}", flag);
  }

  if (!ctx.ops.task_exists(kAutostartTask)) {
    VLOG_INFO(kLogTarget, "[gateway-upgrade] autostart task not present, skip schtasks /End");
  } else {
    ctx.ops.end_task(kAutostartTask);
    VLOG_INFO(kLogTarget, "[gateway-upgrade] schtasks /End {}", kAutostartTask);
  }
  if (!ctx.ops.service_exists(kService)) {
    VLOG_INFO(kLogTarget, "[gateway-upgrade] service not installed, skip sc stop");
  } else {
    ctx.ops.stop_service(kService);
    VLOG_INFO(kLogTarget, "[gateway-upgrade] sc stop {}", kService);
  }

  // The pid file serves the log alone: the kill rounds below go by the process list, so a stale or
  // missing pid file changes nothing.
  if (log::enabled(log::Level::Info, kLogTarget)) {
    if (auto pid = read_pid_file(detail::join(home, "quorvel-gateway-pid.txt")))
      VLOG_INFO(kLogTarget, "[gateway-upgrade] pid file reports {} (alive={})", *pid,
                ctx.ops.process_alive(*pid));
  }

  for (int pass = 0; pass < kKillPasses; ++pass) {
    auto pids = list_gateway_pids(ctx);
    if (pids.empty()) {
      VLOG_INFO(kLogTarget, "[gateway-upgrade] gateway stopped after force-stop round {}", pass);
      return true;
    }
    VLOG_WARN(kLogTarget, "[gateway-upgrade] taskkill /IM {} /F /T (round {}, pids={})",
              kGatewayExeName, pass, pid_list(pids));
    ctx.ops.kill_gateway_trees();
    // front() is valid because an empty list has already returned above.
    ctx.ops.kill_process(pids.front());
    if (wait_gateway_stopped(ctx, kWaitPerPassMs)) {
      VLOG_INFO(kLogTarget, "[gateway-upgrade] gateway stopped after kill round {}", pass);
      return true;
    }
  }
  return !is_gateway_running(ctx);
}

// Each attempt first copies straight over dest; if that fails on the destination side, it moves
// dest aside and copies again. When both fail, the old file is moved back before the next attempt.
// The error returned is that of the last direct copy.
Expected<void> copy_with_retries(const Context& ctx, const std::string& src,
                                 const std::string& dest) {
  std::string last_error;
  const std::string old = locked_copy_path(dest);
  for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
    auto err = copy_file(src, dest);
    if (!err) return {};
    last_error = fmt::format("copy attempt {} failed: {}", attempt, err->cause);
    VLOG_WARN(kLogTarget, "[gateway-upgrade] {}", last_error);
    // Free the name of an executable that cannot be replaced in place (it runs), keeping the old
    // file until the new one is in place. A source that cannot be read leaves `dest` alone.
    if (!err->source && exists(dest)) {
      std::error_code ignored;
      // Clears a leftover from an earlier replacement. Its own failure is ignored because the
      // rename that follows decides whether the name could be freed.
      std::filesystem::remove_all(old, ignored);
      if (::rename(dest.c_str(), old.c_str()) == 0) {
        VLOG_WARN(kLogTarget, "[gateway-upgrade] renamed locked exe to {}", old);
        if (!copy_file(src, dest)) return {};
        ::rename(old.c_str(), dest.c_str());  // put the installed executable back
      }
    }
    ctx.ops.clock().sleep_for(kCopyPause);
  }
  return failure(last_error);
}

}  // namespace velmaro::gateway

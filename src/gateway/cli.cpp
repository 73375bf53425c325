// Runs the gateway's command-line tool. Both pipes are read while it runs, so a chatty tool never
// stalls on a full pipe, and the run ends shortly after the tool exits even when a process it
// started (the daemon of "start") keeps the pipes open.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "common/log.h"
#include "common/text.h"
#include "gateway/gateway.h"
#include "gateway/internal.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace velmaro::gateway {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long output may still arrive after the tool has exited.
constexpr milliseconds kAfterExitGrace{100};

bool is_dir(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

std::string temp_folder() {
  std::string t = platform::temp_dir();
  if (t.size() > 1 && t.back() == '/') t.pop_back();
  return t;
}

std::string working_folder(const std::string& home) {
  std::string cwd;
  if (is_dir(home)) {
    cwd = home;
  } else if (platform::create_dirs(home, 0777) != 0 || !is_dir(home)) {
    cwd = temp_folder();
  } else {
    VLOG_INFO(kLogTarget, "created missing dir for gateway CLI cwd: {}", home);
    cwd = home;
  }
  if (std::filesystem::path(cwd) != std::filesystem::path(home))
    VLOG_WARN(kLogTarget, "gateway data dir unusable ({}), CLI cwd falls back to {}", home, cwd);
  return cwd;
}

void read_available(platform::UniqueFd& fd, std::string& into) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    fd.reset();  // end of the stream, or a read error that ends it
    return;
  }
}

// Waits up to `wait` for output and reads what has arrived.
void pump(platform::Child& child, std::string& out, std::string& err, milliseconds wait) {
  pollfd fds[2];
  int n = 0;
  if (child.out().valid()) fds[n++] = {child.out().get(), POLLIN, 0};
  if (child.err().valid()) fds[n++] = {child.err().get(), POLLIN, 0};
  if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(wait.count())) <= 0) return;
  if (child.out().valid()) read_available(child.out(), out);
  if (child.err().valid()) read_available(child.err(), err);
}

}  // namespace

Expected<std::string> run_gateway_cli(const Context& ctx, const std::string& exe,
                                      const std::vector<std::string>& args, uint64_t timeout_ms) {
  std::string home = ctx.home();
  std::string rendered = render_args(args);
  std::string cwd = working_folder(home);

  platform::SpawnOptions so;
  so.argv.push_back(exe);
  so.argv.insert(so.argv.end(), args.begin(), args.end());
  so.cwd = cwd;
  so.env = {{"PKG_EXECPATH", std::nullopt}};
  auto started = platform::spawn(so);
  if (!started)
    return failure(
        fmt::format("spawn gateway CLI {} failed (cwd={}): {}", rendered, cwd, started.error()));
  platform::Child& child = *started;
  for (auto* fd : {&child.out(), &child.err()})
    ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);

  std::string out, err;
  const auto start = Clock::now();
  std::optional<platform::ExitStatus> status;
  for (;;) {
    int wait_error = 0;
    status = child.try_wait(&wait_error);
    if (wait_error)
      return failure(
          fmt::format("gateway CLI {} wait failed: {}", rendered, os_error_text(wait_error)));
    if (status) break;
    auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (static_cast<uint64_t>(elapsed.count()) > timeout_ms) {
      child.kill(SIGKILL);  // the started process only
      child.wait();
      return failure(fmt::format("gateway CLI {} timed out after {}ms", rendered, timeout_ms));
    }
    // Wake at the latest just after the limit is passed; once both streams have ended the exit
    // is near, so look again soon.
    auto until_limit = milliseconds(timeout_ms + 1) - elapsed;
    milliseconds step =
        child.out().valid() || child.err().valid() ? milliseconds(100) : milliseconds(5);
    pump(child, out, err, std::min(step, until_limit));
  }
  const auto exited = Clock::now();
  while ((child.out().valid() || child.err().valid()) && Clock::now() - exited < kAfterExitGrace)
    pump(child, out, err,
         std::chrono::duration_cast<milliseconds>(kAfterExitGrace - (Clock::now() - exited)) +
             milliseconds(1));
  child.out().reset();
  child.err().reset();

  if (!is_valid_utf8(out)) out.clear();
  if (!is_valid_utf8(err)) err.clear();
  int code = status->signal ? 128 + status->signal : status->code;
  if (code == 0) return out;

  std::string details;
  for (auto [name, text] : {std::pair{"stdout=", detail::trim_unicode(out)},
                            std::pair{"stderr=", detail::trim_unicode(err)}}) {
    if (text.empty()) continue;
    if (!details.empty()) details += ", ";
    details += name + truncate_for_log(text);
  }
  return failure(fmt::format("gateway CLI {} exited with code {}: {}", rendered, code, details));
}

}  // namespace velmaro::gateway

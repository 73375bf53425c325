// The gateway's system mechanisms on Linux: processes from /proc, SIGKILL, user units of
// `systemctl --user` for the service and the autostart tasks, and an XDG autostart entry for the
// run-at-login value. A Linux build is never packaged.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "common/text.h"
#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/system_ops.h"

namespace velmaro::platform {
namespace {

// Compared with the whole last path component, so the case and the .exe ending must match on Linux
// too.
constexpr std::string_view kGatewayImage = "gateway-installer.exe";

struct ProcEntry {
  uint32_t pid = 0;
  uint32_t ppid = 0;
  char state = '?';
  std::string exe;  // empty when unreadable
};

// What /proc tells of one process of this user; nullopt for another user's process or an entry
// that vanished or cannot be read.
std::optional<ProcEntry> read_proc(uint32_t pid) {
  std::string dir = "/proc/" + std::to_string(pid);
  struct stat sb;
  // The owner of the /proc folder is the process's effective user in the usual case, so this check
  // keeps other users' processes out of every scan and kill below.
  if (::stat(dir.c_str(), &sb) != 0 || sb.st_uid != ::geteuid()) return std::nullopt;
  // A process that ends while its stat is read makes the read fail (ESRCH): that entry is gone,
  // which must not end the whole scan.
  UniqueFd fd(::open((dir + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  // One byte stays free for the terminator that sscanf needs. The fields used here stand near the
  // start of the line, so a cut-off tail does no harm.
  char text[1024];
  ssize_t got;
  do got = ::read(fd.get(), text, sizeof text - 1);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  std::string_view stat(text, static_cast<size_t>(got));
  // "pid (comm) S ppid …": comm may hold anything, so read after its last ')'.
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  ProcEntry e;
  e.pid = pid;
  unsigned ppid = 0;
  // For "12 (a) b) S 7 ..." the last ')' is the one before S, so this reads state S and parent 7
  // although the name itself holds a ')'.
  if (std::sscanf(text + close + 1, " %c %u", &e.state, &ppid) != 2) return std::nullopt;
  e.ppid = ppid;
  char buf[4096];
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf);
  // An unreadable link leaves exe empty but keeps the entry, since its parent id is still needed
  // to walk process trees.
  if (n > 0) {
    e.exe.assign(buf, static_cast<size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    // The kernel adds this suffix once the executable's file has been removed or replaced. Cutting
    // it off lets a gateway that runs on after an update still match by name.
    if (e.exe.size() > deleted.size() && e.exe.ends_with(deleted))
      e.exe.resize(e.exe.size() - deleted.size());
  }
  return e;
}

// A zombie keeps its /proc entry until its parent reaps it. Counting it as alive would make a
// killed process look as if it were still running.
bool is_alive(const ProcEntry& e) {
  return e.state != 'Z' && e.state != 'X' && e.state != 'x';
}

// This user's live processes, ascending ids.
std::vector<ProcEntry> own_processes() {
  std::vector<ProcEntry> out;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir("/proc"), ::closedir);
  if (!d) return out;
  while (dirent* de = ::readdir(d.get())) {
    auto pid = parse_u32(de->d_name);
    // Names such as "self" fail to parse. parse_u32 allows a leading plus sign, which is no form
    // of a /proc process folder, so it is refused separately.
    if (!pid || de->d_name[0] == '+') continue;
    if (auto e = read_proc(*pid); e && is_alive(*e)) out.push_back(std::move(*e));
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
  return out;
}

bool is_gateway(const ProcEntry& e) {
  std::string_view exe = e.exe;
  size_t slash = exe.rfind('/');
  return exe.substr(slash == std::string_view::npos ? 0 : slash + 1) == kGatewayImage;
}

std::string unit_of(std::string_view name) {
  return std::string(name) + ".service";
}

// A tool that cannot start, a timeout and a non-zero exit all give false, so callers cannot tell
// an absent unit from a systemctl that did not work.
bool systemctl_ok(std::initializer_list<std::string> args) {
  std::vector<std::string> argv{"systemctl", "--user"};
  argv.insert(argv.end(), args);
  auto r = run_system_tool(argv);
  return r && r->code == 0;
}

std::optional<std::string> login_entry_path(std::string_view name) {
  auto config = config_dir();
  if (!config) return std::nullopt;
  return *config + "/autostart/" + std::string(name) + ".desktop";
}

class LinuxOps : public SystemOps {
 public:
  using SystemOps::SystemOps;

  std::vector<uint32_t> gateway_pids() override {
    std::vector<uint32_t> out;
    for (const auto& e : own_processes())
      if (is_gateway(e)) out.push_back(e.pid);
    return out;
  }

  std::optional<std::string> running_gateway_exe() override {
    for (const auto& e : own_processes())
      if (is_gateway(e)) return e.exe;
    return std::nullopt;
  }

  bool process_alive(uint32_t pid) override {
    auto e = read_proc(pid);
    return e && is_alive(*e);
  }

  // Works on one snapshot of the process table. The gateways seed the list, and each listed
  // process adds its children until no new ones turn up. Descendants outside this user's live
  // processes are not in the snapshot and are left alone.
  void kill_gateway_trees() override {
    auto procs = own_processes();
    std::multimap<uint32_t, uint32_t> children;
    for (const auto& e : procs) children.emplace(e.ppid, e.pid);
    std::vector<uint32_t> doomed;
    for (const auto& e : procs)
      if (is_gateway(e)) doomed.push_back(e.pid);
    // The list grows while it is walked, so it is indexed; push_back could invalidate iterators.
    // If gateway 100 started gateway 101, both are seeds already, and the search keeps 101 from
    // being added twice.
    for (size_t i = 0; i < doomed.size(); ++i) {
      auto [from, to] = children.equal_range(doomed[i]);
      for (auto it = from; it != to; ++it)
        if (std::find(doomed.begin(), doomed.end(), it->second) == doomed.end())
          doomed.push_back(it->second);
    }
    // Signals go out only after the whole tree is known, because the children of a killed parent
    // are given a new parent and could no longer be found through it.
    for (uint32_t pid : doomed) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  void kill_process(uint32_t pid) override {
    // Requiring a /proc entry of this user also keeps 0, and ids that turn negative as pid_t, away
    // from kill, which would take them as process groups.
    if (read_proc(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  // `systemctl cat` succeeds when the unit has a file to show, whether or not it is running or
  // enabled.
  bool task_exists(std::string_view task) override { return systemctl_ok({"cat", unit_of(task)}); }
  void end_task(std::string_view task) override { systemctl_ok({"stop", unit_of(task)}); }
  bool delete_task(std::string_view task) override {
    // With --now one call both stops the unit and takes it out of the automatic start.
    return systemctl_ok({"disable", "--now", unit_of(task)});
  }
  std::optional<std::string> task_definition(std::string_view task) override {
    auto r = run_system_tool({"systemctl", "--user", "cat", unit_of(task)});
    if (!r || r->code != 0) return std::nullopt;
    return lossy_utf8(r->out);
  }

  bool service_exists(std::string_view service) override {
    return systemctl_ok({"cat", unit_of(service)});
  }
  void stop_service(std::string_view service) override { systemctl_ok({"stop", unit_of(service)}); }

  std::optional<std::string> login_entry(std::string_view name) override {
    auto path = login_entry_path(name);
    if (!path) return std::nullopt;
    struct stat sb;
    // stat follows symbolic links, so a link to a regular file counts. Folders are refused, as are
    // pipes, which could block the read.
    if (::stat(path->c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return lossy_utf8(text);
  }

  bool delete_login_entry(std::string_view name) override {
    auto path = login_entry_path(name);
    // An entry that was not there gives false as well, because unlink fails on it.
    return path && ::unlink(path->c_str()) == 0;
  }

  Expected<bool> gateway_autostart_registered() override {
    // The file check comes first and needs no child process; systemctl runs only while nothing has
    // been found. Its failures count as absent, so this implementation returns no error text.
    return login_entry("quorvel-gateway").has_value() || task_exists("quorvel-gateway-autostart") ||
           task_exists("quorvel-gateway-dev-autostart");
  }

  Expected<void> open_store_address(const std::string& url) override {
    return start_detached({"xdg-open", url});
  }
};

}  // namespace

std::unique_ptr<SystemOps> make_linux_system_ops(SystemOpsOptions options) {
  return std::make_unique<LinuxOps>(std::move(options));
}

}  // namespace velmaro::platform

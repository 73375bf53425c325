#include "shell/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/log.h"
#include "common/text.h"
#include "platform/fd.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace velmaro::shell {
namespace {

// Path components of a canonical absolute path ("/a/b" → {"a", "b"}).
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool inside(const std::string& target, const std::string& folder) {
  auto t = components(target), f = components(folder);
  if (f.size() > t.size()) return false;
  for (size_t i = 0; i < f.size(); ++i)
    if (t[i] != f[i]) return false;
  return true;
}

std::optional<std::string> canonical(const std::string& p, int* err) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) {
    *err = errno;
    return std::nullopt;
  }
  return std::string(buf);
}

}  // namespace

Answer open_directory(const std::string& path) {
  auto opened = platform::open_with_default_app(path);
  if (!opened) return Answer::fail("Failed to open directory: " + opened.error());
  return Answer::null();
}

Answer make_directory(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) == 0) return Answer::null();
  if (int e = platform::create_dirs(path, 0777))
    return Answer::fail("Failed to create directory: " + os_error_text(e));
  VLOG_INFO("quorvel_lib", "Created directory: {}", path);
  return Answer::null();
}

Answer get_home_dir() {
  auto docs = platform::documents_dir();
  if (!docs) return Answer::fail("Could not determine home directory");
  return Answer::value(lossy_utf8(*docs));
}

Answer get_platform() {
  return Answer::value("linux");
}
Answer get_host_target() {
  return Answer::value("linux-x64");
}

Answer get_temp_dir() {
  std::string t = platform::temp_dir();
  if (t.empty()) return Answer::fail("Could not determine temp directory");
  return Answer::value(lossy_utf8(t));
}

Answer get_local_hostname() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf) != 0)
    return Answer::fail("failed to get local hostname: " + os_error_text(errno));
  return Answer::value(lossy_utf8(buf));
}

Answer run_command(const std::string& program, const std::vector<std::string>& args) {
  platform::RunOptions o;
  o.spawn.argv.push_back(program);
  o.spawn.argv.insert(o.spawn.argv.end(), args.begin(), args.end());
  auto r = platform::run(o);
  if (!r) return Answer::fail("Failed to execute " + program + ": " + r.error());
  if (r->status.success()) return Answer::value(lossy_utf8(r->out));
  // A child ended by a signal has no exit code; report it the way shells do.
  int code = r->status.signal ? 128 + r->status.signal : r->status.code;
  return Answer::fail("Exit code Some(" + std::to_string(code) + "): " + lossy_utf8(r->err));
}

std::vector<std::string> allowed_save_folders() {
  std::string t = platform::temp_dir();
  if (t.size() > 1 && t.back() == '/') t.pop_back();
  return {t, "/tmp"};
}

namespace {

// Temporary files that a save_file of an ended process left in `dir` (it was killed between
// creating and renaming one): ".velmaro-<pid>-<n>.tmp" whose pid no longer runs.
void remove_stale_temporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = ".velmaro-";
  while (const dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (!entry.starts_with(prefix) || !entry.ends_with(".tmp")) continue;
    char* after = nullptr;
    long pid = std::strtol(e->d_name + prefix.size(), &after, 10);
    if (pid <= 0 || *after != '-' || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
        errno != ESRCH)
      continue;
    ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace

Answer save_file(const std::string& path, const std::vector<uint8_t>& content) {
  // Trailing separators and "." components name the same file.
  std::string p = path;
  for (;;) {
    if (p.size() > 1 && p.back() == '/') {
      p.pop_back();
    } else if (p.size() > 2 && p.compare(p.size() - 2, 2, "/.") == 0) {
      p.resize(p.size() - 2);
    } else {
      break;
    }
  }
  if (p.empty() || p == "/" || p == ".") return Answer::fail("Invalid path: no parent directory");
  size_t slash = p.find_last_of('/');
  std::string parent = slash == std::string::npos ? "" : (slash == 0 ? "/" : p.substr(0, slash));
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  int err = 0;
  auto real_parent = canonical(parent, &err);
  if (!real_parent) return Answer::fail("Invalid path: " + os_error_text(err));
  if (name == "..") return Answer::fail("Invalid path: no file name");
  std::string target = (*real_parent == "/" ? "" : *real_parent) + "/" + name;

  bool allowed = false;
  for (const std::string& folder : allowed_save_folders()) {
    int ignored;
    std::string f = canonical(folder, &ignored).value_or(folder);
    if (inside(target, f)) {
      allowed = true;
      break;
    }
  }
  if (!allowed) return Answer::fail("Path is outside allowed directories");

  // A link planted in the shared temporary folder must not redirect the write elsewhere.
  struct stat sb;
  const bool exists = ::lstat(target.c_str(), &sb) == 0;
  if (exists) {
    if (S_ISLNK(sb.st_mode)) return Answer::fail(os_error_text(ELOOP));
    if (S_ISDIR(sb.st_mode)) return Answer::fail(os_error_text(EISDIR));
  }
  remove_stale_temporaries(*real_parent);
  // Written beside the target and renamed over it, so a failed write leaves no partial file. The
  // temporary name does not grow with the target's, so every name the folder takes can be saved.
  static std::atomic<unsigned> counter{0};
  std::string tmp = (*real_parent == "/" ? "" : *real_parent) + "/.velmaro-" +
                    std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  // A file that exists keeps what it was: a private file stays private (it is never readable by
  // others in between), and its owner stays where we may give it back.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  exists ? 0600 : 0666);
  if (fd < 0) return Answer::fail(os_error_text(errno));
  if (exists) {
    if (sb.st_uid != ::geteuid() || sb.st_gid != ::getegid())
      (void)::fchown(fd, sb.st_uid, sb.st_gid);
    (void)::fchmod(fd, sb.st_mode & 07777);
  }
  bool ok = platform::write_all(
      fd, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  int write_err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    write_err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return Answer::fail(os_error_text(write_err));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return Answer::fail(os_error_text(e));
  }
  return Answer::null();
}

Answer set_window_decorations(framework::Window* window, bool decorations) {
  if (!window) return Answer::fail("Failed to set decorations: no calling window");
  auto r = window->set_decorations(decorations);
  if (!r) return Answer::fail("Failed to set decorations: " + r.error());
  return Answer::null();
}

Answer is_window_decorations(framework::Window* window) {
  if (!window) return Answer::value(false);
  auto r = window->is_decorated();
  return Answer::value(r.ok() && *r);
}

}  // namespace velmaro::shell

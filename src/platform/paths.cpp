#include "platform/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "common/text.h"
#include "platform/env.h"

namespace velmaro::platform {
namespace {

std::optional<std::string> non_empty_env(const char* name) {
  auto v = env_utf8(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> home_dir() {
  return non_empty_env("HOME");
}

std::optional<std::string> local_app_data() {
  if (auto v = env_utf8("LOCALAPPDATA")) {
    if (v->empty()) return std::nullopt;
    return v;
  }
  if (auto xdg = non_empty_env("XDG_DATA_HOME")) return xdg;
  // Like the profile folder on Windows, a missing HOME counts as empty: a rooted fallback.
  return home_dir().value_or("") + "/.local/share";
}

std::optional<std::string> data_home() {
  if (auto xdg = non_empty_env("XDG_DATA_HOME")) return xdg;
  if (auto home = home_dir()) return *home + "/.local/share";
  return std::nullopt;
}

std::optional<std::string> config_dir() {
  if (auto xdg = non_empty_env("XDG_CONFIG_HOME")) return xdg;
  if (auto home = home_dir()) return *home + "/.config";
  return std::nullopt;
}

std::optional<std::string> documents_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  // user-dirs.dirs holds lines such as XDG_DOCUMENTS_DIR="$HOME/Dokumente".
  std::string file = config_dir().value_or(*home + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (l.substr(0, key.size()) != key) continue;
    std::string_view v = l.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::string out;
    if (v.substr(0, 5) == "$HOME") {
      out = *home + std::string(v.substr(5));
    } else if (!v.empty() && v.front() == '/') {
      out = std::string(v);
    } else {
      continue;
    }
    // A value equal to $HOME means "not configured" for the XDG user dirs.
    if (out != *home && out != *home + "/") return out;
  }
  return *home + "/Documents";
}

std::string temp_dir() {
  std::string t = non_empty_env("TMPDIR").value_or("/tmp");
  if (t.back() != '/') t += '/';
  return t;
}

int create_dirs(const std::string& path, unsigned mode) {
  if (path.empty()) return ENOENT;
  struct stat sb;
  if (::stat(path.c_str(), &sb) == 0) return S_ISDIR(sb.st_mode) ? 0 : EEXIST;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    // A parent that exists as a file is reported by the mkdir below (ENOTDIR).
    int e = create_dirs(path.substr(0, slash), mode);
    if (e && e != EEXIST) return e;
  }
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  if (errno != EEXIST) return errno;
  // Made meanwhile, or a dangling link: only a folder there is a success.
  return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) ? 0 : EEXIST;
}

}  // namespace velmaro::platform

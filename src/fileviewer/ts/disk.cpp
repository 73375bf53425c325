#include "fileviewer/ts/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velmaro::ts {

namespace {

bool stat_mode(const std::string& path, mode_t& mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  mode = st.st_mode;
  return true;
}

}  // namespace

bool is_file(const std::string& path) {
  mode_t m;
  return stat_mode(path, m) && S_ISREG(m);
}

bool is_dir(const std::string& path) {
  mode_t m;
  return stat_mode(path, m) && S_ISDIR(m);
}

bool exists(const std::string& path) {
  mode_t m;
  return stat_mode(path, m);
}

std::optional<OpenFile> open_regular(const std::string& path) {
  // The name is tested first so that no device is ever opened; the descriptor is tested again
  // because the name may have been replaced in between.
  if (!is_file(path)) return std::nullopt;
  OpenFile f;
  f.fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!f.fd.valid()) return std::nullopt;
  struct stat st;
  if (::fstat(f.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  f.size = static_cast<uint64_t>(st.st_size);
  return f;
}

std::optional<std::string> read_open(OpenFile& file) {
  std::string out(file.size, '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(file.fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // shrank since it was opened
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

std::optional<std::string> read_capped(const std::string& path, uint64_t cap) {
  auto f = open_regular(path);
  if (!f || f->size > cap) return std::nullopt;
  return read_open(*f);
}

std::optional<std::string> real_path(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

}  // namespace velmaro::ts

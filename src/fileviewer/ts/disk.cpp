#include "fileviewer/ts/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>

namespace velmaro::ts {

struct DiskMemo::Memo {
  std::unordered_map<std::string, std::optional<mode_t>> modes;
  std::unordered_map<std::string, std::optional<std::string>> real_paths;
};

namespace {

using Memo = DiskMemo::Memo;
thread_local Memo* memo = nullptr;

std::optional<mode_t> ask_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mode;
}

std::optional<std::string> ask_real_path(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

template <class Map, class Ask>
typename Map::mapped_type remembered(Map Memo::*map, const std::string& path, Ask ask) {
  if (!memo) return ask(path);
  auto [it, fresh] = ((*memo).*map).try_emplace(path);
  if (fresh) it->second = ask(path);
  return it->second;
}

bool stat_mode(const std::string& path, mode_t& mode) {
  auto m = remembered(&Memo::modes, path, ask_mode);
  if (!m) return false;
  mode = *m;
  return true;
}

}  // namespace

DiskMemo::DiskMemo() {
  if (memo) return;
  own_ = std::make_unique<Memo>();
  memo = own_.get();
}

DiskMemo::~DiskMemo() {
  if (own_) memo = nullptr;
}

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
  return remembered(&Memo::real_paths, path, ask_real_path);
}

}  // namespace velmaro::ts

// A tree deeper than any path the system will open, built folder by folder relative to open
// folders, and the usual descriptor limit for the length of a scope: what a walk has to get
// through however deep a workspace goes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmaro::fvtest {

// `levels` folders named "d" below `base`, each in the one before. Every `every` levels, and at
// the bottom, a file holding `text`: "side<level>.txt" and "bottom.txt". Answers the files' paths
// (most of them longer than PATH_MAX).
inline std::vector<std::string> make_nested_folders(const std::string& base, int levels, int every,
                                                    const std::string& text) {
  std::vector<std::string> files;
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = base;
  auto put = [&](const std::string& name) {
    int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(f, 0) << name;
    EXPECT_EQ(::write(f, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(f);
    files.push_back(path + "/" + name);
  };
  for (int level = 0; level < levels && fd >= 0; ++level) {
    if (level % every == 0) put("side" + std::to_string(level) + ".txt");
    EXPECT_EQ(::mkdirat(fd, "d", 0755), 0);
    int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = sub;
    path += "/d";
  }
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    put("bottom.txt");
    ::close(fd);
  }
  return files;
}

// A path of the tree above as "<folders below base>/<name>", short enough to read in a failure.
inline std::string nested_form(const std::string& base, const std::string& path) {
  if (path.rfind(base + "/", 0) != 0) return path;
  size_t slash = path.rfind('/');
  size_t levels = (slash - base.size()) / 2;  // each level adds "/d"
  return std::to_string(levels) + path.substr(slash);
}

// The soft limit on open descriptors lowered for a scope (1024 is the usual default).
class ScopedFdLimit {
 public:
  explicit ScopedFdLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    struct rlimit lower = old_;
    lower.rlim_cur = std::min(soft, old_.rlim_max);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
  }
  ~ScopedFdLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  ScopedFdLimit(const ScopedFdLimit&) = delete;
  ScopedFdLimit& operator=(const ScopedFdLimit&) = delete;

 private:
  struct rlimit old_ {};
};

}  // namespace velmaro::fvtest

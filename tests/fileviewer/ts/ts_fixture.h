// Small project and node_modules trees for the declaration lookup, built in a fresh folder per
// test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/answer.h"
#include "fileviewer/temp_dir.h"

namespace velmaro::tstest {

class Tree : public fvtest::TempDir {
 protected:
  // Writes `bytes` to dir_/rel, creating its folders; answers the full path.
  std::string file(const std::string& rel, const std::string& bytes = "export {};\n") const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    return put(rel, bytes);
  }
  std::string folder(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
    return path(rel);
  }
  std::string manifest(const std::string& dir, const Json& j) const {
    return file(dir + "/package.json", j.dump());
  }
  std::string fifo(const std::string& rel) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    EXPECT_EQ(::mkfifo(path(rel).c_str(), 0600), 0);
    return path(rel);
  }
  void link(const std::string& target, const std::string& rel) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::filesystem::create_directory_symlink(target, path(rel));
  }
  // The virtual path of dir_/rel, as the answers name it.
  std::string v(const std::string& rel) const { return path(rel); }
};

}  // namespace velmaro::tstest

// A fresh folder per test that is also the user's HOME, LOCALAPPDATA, XDG and temporary folders,
// a clock that only pretends to wait, and the fake system tools put first on PATH.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "platform/system_ops.h"

namespace velmaro::gwtest {

namespace fs = std::filesystem;

inline const std::string kFakeTools = std::string(VELMARO_SOURCE_DIR) + "/tests/fake-tools";

// Counts what would have been waited, and lets time pass only through sleep_for.
class FakeClock : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return t_; }
  void sleep_for(std::chrono::milliseconds d) override {
    t_ += d;
    slept_ += d;
  }
  std::chrono::milliseconds slept() const { return slept_; }

 private:
  std::chrono::steady_clock::time_point t_{};
  std::chrono::milliseconds slept_{0};
};

class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the first test points TMPDIR into its own folder.
    static const fs::path base = fs::temp_directory_path();
    std::string templ = (base / "velmaro-gw-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    for (const char* sub : {"home", "local", "config", "tmp", "state", "bin"})
      fs::create_directories(path(sub));
    ::setenv("HOME", path("home").c_str(), 1);
    ::setenv("LOCALAPPDATA", path("local").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    ::setenv("TMPDIR", path("tmp").c_str(), 1);
    ::setenv("FAKE_TOOLS_STATE", path("state").c_str(), 1);
    static const std::string original_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (path("bin") + ":" + original_path).c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string install_dir() const { return path("local") + "/Velmaro"; }

  std::string put(const std::string& name, const std::string& bytes, unsigned mode = 0644) const {
    std::string p = path(name);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(p.c_str(), mode);
    return p;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool exists(const std::string& p) {
    struct stat sb;
    return ::lstat(p.c_str(), &sb) == 0;
  }

  // Puts the fake under each name first on PATH.
  void fake_tools(std::initializer_list<const char*> names) const {
    for (const char* n : names)
      fs::create_symlink(kFakeTools + "/fake-tool", path("bin") + "/" + n);
  }
  // The bash snippet that answers the calls of one fake tool.
  void answer(const std::string& tool, const std::string& snippet) const {
    put("state/answers/" + tool, snippet);
  }
  // Every recorded call, oldest first, as its words (the tool's name first).
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::string> files;
    if (fs::exists(path("state/calls")))
      for (const auto& e : fs::directory_iterator(path("state/calls")))
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> out;
    for (const auto& f : files) {
      std::string bytes = slurp(f);
      std::vector<std::string> words;
      size_t start = 0;
      for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
        words.push_back(bytes.substr(start, nul - start));
      out.push_back(words);
    }
    return out;
  }
  // The recorded calls as single lines ("schtasks /Query /TN name").
  std::vector<std::string> call_lines() const {
    std::vector<std::string> out;
    for (const auto& words : calls()) {
      std::string line;
      for (const auto& w : words) line += (line.empty() ? "" : " ") + w;
      out.push_back(line);
    }
    return out;
  }

  // A copy of the fake gateway tool at `name`, answering from files beside it.
  std::string fake_gateway(const std::string& name) const {
    std::string p = path(name);
    fs::create_directories(fs::path(p).parent_path());
    fs::copy_file(kFakeTools + "/gateway-installer.exe", p, fs::copy_options::overwrite_existing);
    return p;
  }

  // A context whose gateway home is fixed (the process's own is resolved only once).
  gateway::Context context(platform::SystemOps& ops, std::string home = {}) const {
    if (home.empty()) home = path("gwhome");
    return gateway::Context{ops, [home] { return home; }};
  }

  std::string dir_;
};

}  // namespace velmaro::gwtest

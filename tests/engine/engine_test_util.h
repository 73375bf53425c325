// Shared pieces of the engine tests: a private user data folder, an event recorder, scripts and
// the Debian engines placed in the engines folder the way a download would place them.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/answer.h"
#include "engine/engine_manager.h"
#include "framework/app.h"
#include "platform/process.h"

namespace velmaro::engine::testing {

namespace fs = std::filesystem;

inline const char* kStockfish = "/usr/games/stockfish";
inline const char* kFairyStockfish = "/usr/games/fairy-stockfish";
inline const char* kGnuGo = "/usr/games/gnugo";
inline const char* k7zz = "/usr/bin/7zz";

// The program ignores SIGPIPE; so must a test process that writes to engines that have died.
inline const bool kSigpipeIgnored = [] {
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}();

struct Event {
  std::string name;
  Json payload;
};

class RecordingEvents : public framework::Emitter {
 public:
  Expected<void> emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(event), payload});
    return {};
  }
  Expected<void> emit_to(std::string_view, std::string_view event, const Json& payload) override {
    return emit(event, payload);
  }
  std::vector<Event> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // "<engine>:<phase>" per event, runs of equal entries collapsed.
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (auto& e : events()) {
      std::string s =
          e.payload["engine"].get<std::string>() + ":" + e.payload["phase"].get<std::string>();
      if (out.empty() || out.back() != s) out.push_back(s);
    }
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<Event> events_;
};

// A fresh folder that serves as the local app data folder for the test.
class TempHome {
 public:
  TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "velmaro-engine-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    ::setenv("LOCALAPPDATA", root_.c_str(), 1);
    ::unsetenv("ENGINE_DOWNLOAD_BASE_URL");
    fs::create_directories(engines());
  }
  ~TempHome() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  fs::path engines() const { return root_ / "Velmaro" / "engines"; }

 private:
  fs::path root_;
};

inline void write_file(const fs::path& p, const std::string& text, bool executable = false) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  if (executable) fs::permissions(p, fs::perms(0755));
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A /bin/sh engine.
inline void write_script(const fs::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body, true);
}

// Puts a Debian program where a download would have put the engine (a hard link when the system
// allows one, else a copy).
inline void place_program(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  std::error_code ec;
  fs::remove(to, ec);
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

inline std::string random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// Packs `files` (relative path → content) into a 7z archive with 7zz.
inline std::string make_7z(const fs::path& scratch,
                           const std::map<std::string, std::string>& files) {
  fs::remove_all(scratch);
  std::vector<std::string> argv = {k7zz, "a", "-snl", (scratch / "out.7z").string()};
  for (auto& [rel, content] : files) {
    write_file(scratch / "in" / rel, content);
    argv.push_back(rel.substr(0, rel.find('/')));
  }
  std::sort(argv.begin() + 4, argv.end());
  argv.erase(std::unique(argv.begin() + 4, argv.end()), argv.end());
  platform::RunOptions o;
  o.spawn.argv = argv;
  o.spawn.cwd = (scratch / "in").string();
  auto r = platform::run(o);
  EXPECT_TRUE(r.ok() && r->status.success());
  return read_file(scratch / "out.7z");
}

inline bool process_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits up to `ms` for `pred`.
template <class Pred>
bool eventually(Pred pred, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

}  // namespace velmaro::engine::testing

// Real repositories in temp folders for the git command tests: HOME is a temp folder with its
// own identity, and the system configuration is ignored, so the machine's git setup plays no part.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/answer.h"
#include "platform/process.h"

namespace gt {

namespace fs = std::filesystem;
using velmaro::Answer;
using velmaro::Json;

inline fs::path make_temp(const char* tag) {
  std::string templ = (fs::temp_directory_path() / (std::string("velmaro-git-") + tag + "-XXXXXX"));
  char* made = ::mkdtemp(templ.data());
  EXPECT_NE(made, nullptr);
  return fs::path(templ);
}

inline void write_file(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Ran {
  int code = -1;
  std::string out, err;
};

// Runs git for the test's own set-up and checks, never through the code under test.
inline Ran git_in(const fs::path& dir, std::vector<std::string> args) {
  velmaro::platform::RunOptions o;
  o.spawn.argv = {"git", "-C", dir.string()};
  o.spawn.argv.insert(o.spawn.argv.end(), args.begin(), args.end());
  o.timeout = std::chrono::seconds(60);
  auto r = velmaro::platform::run(o);
  if (!r) return {};
  return {r->status.code, r->out, r->err};
}

// git that must succeed; returns its stdout.
inline std::string git_ok(const fs::path& dir, std::vector<std::string> args) {
  std::string shown;
  for (auto& a : args) shown += a + " ";
  Ran r = git_in(dir, std::move(args));
  EXPECT_EQ(r.code, 0) << "git " << shown << "\n" << r.err;
  return r.out;
}

inline std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The answer's JSON, failing the test when the command answered an error.
inline Json ok(const Answer& a) {
  EXPECT_TRUE(a.ok()) << a.error;
  return a.json;
}

inline std::string err(const Answer& a) {
  EXPECT_FALSE(a.ok()) << "expected an error, got " << a.json.dump();
  return a.error;
}

class GitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp("t");
    fs::create_directories(root_ / "home");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "home/.config").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CEILING_DIRECTORIES", root_.c_str(), 1);
    write_file(root_ / "home/.gitconfig",
               "[user]\n\tname = Tester\n\temail = tester@example.com\n"
               "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n"
               "[pull]\n\trebase = false\n");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A working repository with `main` checked out.
  fs::path new_repo(const char* name) {
    fs::path d = root_ / name;
    fs::create_directories(d);
    git_ok(d, {"init", "-q", "-b", "main"});
    return d;
  }

  // A bare remote and a clone of it with one commit pushed on main (origin/HEAD set).
  fs::path repo_with_remote(const char* name) {
    fs::path bare = root_ / (std::string(name) + ".git");
    git_ok(root_, {"init", "-q", "--bare", "-b", "main", bare.string()});
    fs::path seed = new_repo((std::string(name) + "-seed").c_str());
    commit_file(seed, "a.txt", "one\n", "first");
    git_ok(seed, {"push", "-q", bare.string(), "main"});
    fs::path work = root_ / name;
    git_ok(root_, {"clone", "-q", bare.string(), work.string()});
    return work;
  }

  std::string commit_file(const fs::path& repo, const std::string& file, const std::string& content,
                          const std::string& message) {
    write_file(repo / file, content);
    git_ok(repo, {"add", "--", file});
    git_ok(repo, {"commit", "-q", "-m", message});
    return trimmed(git_ok(repo, {"rev-parse", "HEAD"}));
  }

  fs::path root_;
};

}  // namespace gt

// Both saves killed at every point between two system calls: a traced child runs one save and
// gets SIGKILL when it enters its k-th system call, for k = 1, 2, … until a save runs through.
// After every kill the target holds the old or the new bytes, keeps its mode (and, for
// fv_write_file, stays the link it was), and the next save leaves nothing of ours behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "fileviewer/save.h"
#include "shell/host.h"

using namespace velmaro;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Runs `save` in a traced child and kills it on entry to its `kill_at`-th system call. True when
// the save ran through before that call came.
bool run_killed_at(const std::function<void()>& save, int kill_at) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    save();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);  // stopped at its own SIGSTOP
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  int entries = 0;
  bool entering = true;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    if (::waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) return true;
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    if (entering && ++entries == kill_at) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    entering = !entering;
  }
}

struct Outcome {
  int kill_points = 0, old_bytes = 0, new_bytes = 0;
};

class CrashSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velmaro-crash-save-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Kills `save` at every point; `fresh` lays out the old state, `target` is where the bytes are.
  Outcome kill_everywhere(const std::function<void()>& fresh, const std::function<void()>& save,
                          const fs::path& target, const std::function<void()>& check,
                          bool keeps_mode = true) {
    Outcome o;
    for (int k = 1; k < 10000; ++k) {
      fresh();
      if (run_killed_at(save, k)) break;
      ++o.kill_points;
      std::string now = slurp(target);
      EXPECT_TRUE(now == kOld || now == kNew) << "killed at system call " << k << ": " << now;
      o.old_bytes += now == kOld;
      o.new_bytes += now == kNew;
      if (keeps_mode) {
        EXPECT_EQ(fs::status(target).permissions(), kMode) << "killed at system call " << k;
      }
      check();
      if (::testing::Test::HasFailure()) break;
    }
    std::printf("%d kill points: old bytes after %d, new bytes after %d\n", o.kill_points,
                o.old_bytes, o.new_bytes);
    return o;
  }

  static constexpr fs::perms kMode =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  const std::string kOld = std::string(3000, 'o') + "old bytes";
  const std::string kNew = std::string(5000, 'n') + "new bytes";
  fs::path dir;
};

void write_plain(const fs::path& p, const std::string& bytes, fs::perms mode) {
  fs::remove(p);
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, mode);
}

TEST_F(CrashSave, WriteFileThroughALinkIsOldOrNewAtEveryKillPoint) {
  fs::path real = dir / "real.txt", link = dir / "link.txt";
  auto fresh = [&] {
    write_plain(real, kOld, kMode);
    if (!fs::is_symlink(link)) fs::create_symlink("real.txt", link);
  };
  auto save = [&] { (void)fileviewer::write_file(link.string(), kNew, "utf-8"); };
  Outcome o = kill_everywhere(fresh, save, real, [&] {
    EXPECT_TRUE(fs::is_symlink(link));
    // The next save succeeds and leaves nothing of the interrupted one behind.
    ASSERT_TRUE(fileviewer::write_file(link.string(), kNew, "utf-8"));
    EXPECT_EQ(slurp(real), kNew);
    EXPECT_EQ(names(dir), (std::set<std::string>{"real.txt", "link.txt"}));
  });
  EXPECT_GT(o.old_bytes, 0);
  EXPECT_GT(o.new_bytes, 0);
}

TEST_F(CrashSave, WriteFileLeavesTheUsersOwnSiblingsAlone) {
  // The user's files with the siblings' names: files of their own, or second links of the target
  // (after the save, the only names of the old bytes).
  fs::path target = dir / "a.txt";
  for (bool hard_links : {false, true}) {
    const std::string tmp_bytes = hard_links ? kOld : "my notes";
    const std::string bak_bytes = hard_links ? kOld : "my backup";
    auto fresh = [&] {
      write_plain(target, kOld, kMode);
      write_plain(dir / "a.txt.tmp", "my notes", kMode);
      write_plain(dir / "a.txt.bak", "my backup", kMode);
      if (hard_links) {
        for (const char* name : {"a.txt.tmp", "a.txt.bak"}) {
          fs::remove(dir / name);
          fs::create_hard_link(target, dir / name);
        }
      }
    };
    auto save = [&] { (void)fileviewer::write_file(target.string(), kNew, "utf-8"); };
    kill_everywhere(fresh, save, target, [&] {
      ASSERT_TRUE(fileviewer::write_file(target.string(), kNew, "utf-8"));
      EXPECT_TRUE(slurp(dir / "a.txt.tmp") == tmp_bytes) << "hard links: " << hard_links;
      EXPECT_TRUE(slurp(dir / "a.txt.bak") == bak_bytes) << "hard links: " << hard_links;
      EXPECT_EQ(names(dir), (std::set<std::string>{"a.txt", "a.txt.tmp", "a.txt.bak"}))
          << "hard links: " << hard_links;
    });
  }
}

TEST_F(CrashSave, SaveFileIsOldOrNewAtEveryKillPoint) {
  fs::path target = dir / "installer.bin";
  std::vector<uint8_t> bytes(kNew.begin(), kNew.end());
  auto fresh = [&] { write_plain(target, kOld, kMode); };
  auto save = [&] { (void)shell::save_file(target.string(), bytes); };
  Outcome o = kill_everywhere(
      fresh, save, target,
      [&] {
        ASSERT_TRUE(shell::save_file(target.string(), bytes).ok());
        EXPECT_EQ(names(dir), (std::set<std::string>{"installer.bin"}));
      },
      /*keeps_mode=*/true);
  EXPECT_GT(o.old_bytes, 0);
  EXPECT_GT(o.new_bytes, 0);
}

}  // namespace

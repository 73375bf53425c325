/*
 * Follows the desktop log from the text of one line up to two processes writing the same file.
 * Formatting is tested on pure functions, the folder through LOCALAPPDATA, and DesktopLogFile with
 * a path callback and a small size limit, so that each test works in its own temporary folder. An
 * instance looks at the file on its first append and again 512 appends later, and a file that has
 * reached the limit then becomes desktop.log.old. The rotation tests depend on that rhythm, so
 * their loop counts must change together with it.
 */
#include "shell/desktop_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace velmaro::shell;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;

namespace {

// The name is the same on every run, so whatever an earlier run left there is removed first.
fs::path fresh_dir(const char* name) {
  fs::path d = fs::temp_directory_path() / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A missing file yields an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(DesktopLog, LineFormat) {
  struct Case {
    std::string level, message, want;
  };
  // Levels are right-aligned to five columns and longer ones are kept whole. Only `\n` starts an
  // indented continuation line; a lone `\r` passes through unchanged.
  const Case cases[] = {
      {"INFO", "Starting Velmaro Desktop...",
       "2026-03-05 08:09:10.042  INFO [quorvel_lib] Starting Velmaro Desktop...\n"},
      {"WARN", "a\nb", "2026-03-05 08:09:10.042  WARN [quorvel_lib] a\n    b\n"},
      {"ERROR", "cr\rstays", "2026-03-05 08:09:10.042 ERROR [quorvel_lib] cr\rstays\n"},
      {"VERBOSE", "x", "2026-03-05 08:09:10.042 VERBOSE [quorvel_lib] x\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_log_line("2026-03-05 08:09:10.042", c.level, "quorvel_lib", c.message),
              c.want);
}

TEST(DesktopLog, TimestampsAreUtcWithTruncatedMilliseconds) {
  struct Case {
    int64_t ms;
    const char* want;
  };
  // Times before 1970 are held at the epoch. The fourth case is a leap day in a century year,
  // which exists because 2000 is divisible by 400.
  const Case cases[] = {
      {0, "1970-01-01 00:00:00.000"},
      {-5000, "1970-01-01 00:00:00.000"},
      {1772698150042, "2026-03-05 08:09:10.042"},
      {951782400999, "2000-02-29 00:00:00.999"},
      {4102444799999, "2099-12-31 23:59:59.999"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_log_timestamp(system_clock::time_point(milliseconds(c.ms))), c.want);
  // 1,999,999 microseconds are 1999 whole milliseconds; rounding would give 00:00:02.000.
  auto micro = system_clock::time_point(std::chrono::microseconds(1'999'999));
  EXPECT_EQ(format_log_timestamp(micro), "1970-01-01 00:00:01.999");
}

TEST(DesktopLog, FolderFromTheEnvironment) {
  const char* saved = std::getenv("LOCALAPPDATA");
  ::setenv("LOCALAPPDATA", "", 1);
  // An empty variable counts as no folder at all, not as a path relative to the working directory.
  EXPECT_EQ(resolve_log_dir(), std::nullopt);
  EXPECT_EQ(ensure_log_dir().error(), "无法确定日志目录");

  fs::path base = fresh_dir("velmaro-logdir");
  ::setenv("LOCALAPPDATA", base.c_str(), 1);
  auto dir = ensure_log_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, (base / "Velmaro/logs").string());
  EXPECT_EQ(fs::status(*dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(desktop_log_path(), (base / "Velmaro/logs/desktop.log").string());

  // A regular file where a parent folder is needed makes the creation fail. Only the prefix is
  // compared, since the system's own message follows it.
  std::ofstream(base / "file") << "x";
  ::setenv("LOCALAPPDATA", (base / "file").c_str(), 1);
  EXPECT_EQ(ensure_log_dir().error().rfind("创建日志目录失败: ", 0), 0u);

  if (saved)
    ::setenv("LOCALAPPDATA", saved, 1);
  else
    ::unsetenv("LOCALAPPDATA");
}

TEST(DesktopLog, AppendCreatesAPrivateFileAndDropsLinesWithoutAPath) {
  fs::path dir = fresh_dir("velmaro-log-append");
  // `sub` does not exist yet; the log has to create it.
  fs::path file = dir / "sub/desktop.log";
  DesktopLogFile log([&] { return std::optional(file.string()); });
  log.append("INFO", "t", "one");
  EXPECT_NE(read_file(file).find(" INFO [t] one\n"), std::string::npos);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  DesktopLogFile none([] { return std::optional<std::string>(); });
  EXPECT_FALSE(none.ensure_open());
  none.append("INFO", "t", "lost");  // silently dropped
}

TEST(DesktopLog, RotatesAtTheThresholdOnTheFirstAppendAndEvery512th) {
  constexpr uint64_t kLimit = 4096;
  struct Case {
    uint64_t existing;
    bool rotated;
  };
  // The limit itself already rotates: 4096 bytes do, 4095 do not. The check comes before the
  // write, so the first line lands in the new file.
  for (Case c : {Case{kLimit, true}, Case{kLimit - 1, false}}) {
    fs::path dir = fresh_dir("velmaro-log-rotate");
    fs::path file = dir / "desktop.log", old = dir / "desktop.log.old";
    // Five bytes are enough to tell the outcomes apart: a rotation replaces them with the 4096
    // `x`, otherwise they stay.
    std::ofstream(old) << "older";
    std::ofstream(file) << std::string(c.existing, 'x');
    DesktopLogFile log([&] { return std::optional(file.string()); }, kLimit);
    log.append("INFO", "t", "first");
    EXPECT_EQ(fs::exists(old) && fs::file_size(old) == c.existing, c.rotated) << c.existing;
    EXPECT_EQ(read_file(file).rfind("x", 0) == 0, !c.rotated);
  }

  // Between tests the file may grow past the limit; the 513th append tests again.
  fs::path dir = fresh_dir("velmaro-log-rotate-512");
  fs::path file = dir / "desktop.log";
  DesktopLogFile log([&] { return std::optional(file.string()); }, kLimit);
  std::string line(100, 'y');
  // Each line takes 135 bytes, so 512 of them make 69,120, far past the limit. Only the first
  // append looked at the size, and the file was empty then.
  for (int i = 0; i < 512; ++i) log.append("INFO", "t", line);
  EXPECT_GT(fs::file_size(file), kLimit);
  EXPECT_FALSE(fs::exists(dir / "desktop.log.old"));
  log.append("INFO", "t", "after");
  EXPECT_TRUE(fs::exists(dir / "desktop.log.old"));
  EXPECT_NE(read_file(file).find("after"), std::string::npos);
  // Rotation precedes the write, so the new file holds just the 40-byte line of the 513th append.
  EXPECT_LT(fs::file_size(file), 200u);
}

TEST(DesktopLog, ASecondInstanceFollowsARotationByTheFirst) {
  constexpr uint64_t kLimit = 2048;
  fs::path dir = fresh_dir("velmaro-log-two");
  fs::path file = dir / "desktop.log";
  auto path = [&] { return std::optional(file.string()); };
  DesktopLogFile a(path, kLimit), b(path, kLimit);
  a.append("INFO", "a", "hello");
  b.append("INFO", "b", "hello");
  // Brings `b` to 512 appends, so that its very next one is due for a check.
  for (int i = 0; i < 511; ++i) b.append("INFO", "b", std::string(20, 'b'));
  // Puts the file over the limit whatever the line lengths are, so that `a` is sure to rotate it.
  std::ofstream(file, std::ios::app) << std::string(kLimit, 'z');
  for (int i = 0; i < 512; ++i) a.append("INFO", "a", "x");  // a rotates on its 513th
  ASSERT_TRUE(fs::exists(dir / "desktop.log.old"));
  // The rename does not move handles that are already open: unless `b` opens the path again, its
  // line would go to desktop.log.old. The new file is still small, so `b` does not rotate it a
  // second time.
  b.append("INFO", "b", "after-rotation");  // b's 513th: notices the new file
  EXPECT_NE(read_file(file).find("after-rotation"), std::string::npos);
  EXPECT_EQ(read_file(dir / "desktop.log.old").find("after-rotation"), std::string::npos);
}

TEST(DesktopLog, TwoProcessesNeverInterleaveInsideALine) {
  fs::path dir = fresh_dir("velmaro-log-procs");
  fs::path file = dir / "desktop.log";
  constexpr int kLines = 2000;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = ::fork();
    // Each child opens the log for itself, so the two share no handle or lock in memory. It leaves
    // through `_exit`, which skips the parent's test teardown and buffered output.
    if (kids[k] == 0) {
      DesktopLogFile log([&] { return std::optional(file.string()); });
      // The bodies differ in letter and length, 300 `a` against 400 `b`, so a torn or merged line
      // matches neither. Both together write about 1.54 MB, which must stay below the default
      // limit, because only desktop.log is counted.
      std::string body(300 + 100 * k, static_cast<char>('a' + k));
      for (int i = 0; i < kLines; ++i) log.append("INFO", "p", body);
      ::_exit(0);
    }
  }
  for (pid_t p : kids) ::waitpid(p, nullptr, 0);
  std::istringstream in(read_file(file));
  std::string line;
  int counts[2] = {0, 0};
  while (std::getline(in, line)) {
    auto msg = line.substr(line.find("] ") + 2);
    ASSERT_TRUE(msg == std::string(300, 'a') || msg == std::string(400, 'b')) << line;
    // The assertion above guarantees that the first character is `a` or `b`, which keeps the index
    // at 0 or 1.
    ++counts[msg[0] - 'a'];
  }
  EXPECT_EQ(counts[0], kLines);
  EXPECT_EQ(counts[1], kLines);
}

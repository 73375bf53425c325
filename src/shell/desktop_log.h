// The desktop log: every record that passes the filter, and every client-log entry, appended as
// one line to <local app data>/Velmaro/logs/desktop.log, moved aside to desktop.log.old at 10 MiB.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "common/log.h"
#include "common/log_filter.h"
#include "platform/fd.h"

namespace velmaro::shell {

inline constexpr uint64_t kLogRotateBytes = 10'485'760;
inline constexpr uint32_t kLogSizeTestEvery = 512;

std::optional<std::string> resolve_log_dir();  // does not touch the disk
// Creates the folder (0700) with its parents; errors "无法确定日志目录" or
// "创建日志目录失败: <os error>".
Expected<std::string> ensure_log_dir();
std::optional<std::string> desktop_log_path();

// "YYYY-MM-DD HH:MM:SS.mmm" in UTC, milliseconds truncated; times before 1970 clamp to the epoch.
std::string format_log_timestamp(std::chrono::system_clock::time_point t);
// "<timestamp> <level padded to 5> [<target>] <message with LF → LF + 4 spaces>\n"
std::string format_log_line(std::string_view timestamp, std::string_view level,
                            std::string_view target, std::string_view message);

// One appendable log file. Lines are written with one write(2) on an O_APPEND descriptor, so two
// processes appending to the same file never interleave inside a line.
class DesktopLogFile {
 public:
  using PathFn = std::function<std::optional<std::string>()>;
  explicit DesktopLogFile(PathFn path, uint64_t rotate_bytes = kLogRotateBytes);

  // Never fails to the caller: a line that cannot be written is dropped.
  void append(std::string_view level, std::string_view target, std::string_view message);
  // Opens the file when no handle is held; whether one is held afterwards.
  bool ensure_open();
  void flush();  // nothing is buffered; only takes and releases the lock

 private:
  void test_size_and_rotate();
  platform::UniqueFd open_file() const;

  PathFn path_;
  uint64_t rotate_bytes_;
  std::atomic<uint32_t> write_count_{0};
  std::mutex mu_;
  platform::UniqueFd fd_;
};

// The process-wide log file at desktop_log_path(), created on first use.
DesktopLogFile& desktop_log();
void append_desktop_log(std::string_view level, std::string_view target, std::string_view message);

// The logger behind the facade: the file copy (filtered by directives) and the console copy on
// standard error (directives and message pattern).
class DesktopLogger : public log::Logger {
 public:
  explicit DesktopLogger(log::Filter filter) : filter_(std::move(filter)) {}
  bool enabled(log::Level level, std::string_view target) const override;
  void log(const log::Record& record) override;
  void flush() override;

 private:
  log::Filter filter_;
};

// Logger set-up: the filter from QUORVEL_LOG, the log file opened, the logger registered.
// Problems are printed to standard error and never stop the start-up.
void setup_logging();

}  // namespace velmaro::shell

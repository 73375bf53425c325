/*
 * Turns log records into timestamped lines and appends them to one shared file, with a second copy
 * on standard error for records that also pass the message pattern. Both append_desktop_log and
 * DesktopLogger::log end in DesktopLogFile::append, which runs the size test when one is due,
 * formats the line, then takes the lock to open the file if needed and write. The mutex guards the
 * descriptor alone; the write counter is atomic. setup_logging runs the pieces in order: filter,
 * file, logger, maximum level.
 */
#include "shell/desktop_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "common/text.h"
#include "platform/fd.h"
#include "platform/paths.h"

namespace velmaro::shell {
namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (eras of 400 years starting on 1 March).
void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  // Moves the origin to 0000-03-01, so that a leap day is the last day of its year. Day 0 becomes
  // 719468: era 4, day 135080 of the era, year 369 of the era, day 306 of the year, month index
  // 10, which comes out as 1970-01-01.
  z += 719468;
  // Division truncates toward zero, so negative days are lowered by 146096 first to round down to
  // the right era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

}  // namespace

std::optional<std::string> resolve_log_dir() {
  auto base = platform::local_app_data();
  if (!base) return std::nullopt;
  return *base + "/Velmaro/logs";
}

Expected<std::string> ensure_log_dir() {
  auto dir = resolve_log_dir();
  if (!dir) return failure("无法确定日志目录");
  // The log carries every page's console output: keep the folders private.
  if (int e = platform::create_dirs(*dir, 0700))
    return failure("创建日志目录失败: " + os_error_text(e));
  return lossy_utf8(*dir);
}

std::optional<std::string> desktop_log_path() {
  auto dir = resolve_log_dir();
  if (!dir) return std::nullopt;
  return *dir + "/desktop.log";
}

std::string format_log_timestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  int64_t ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  // Keeps the remainders below from going negative, which would garble the fields.
  if (ms < 0) ms = 0;
  int64_t secs = ms / 1000;
  int64_t days = secs / 86400;
  int64_t sod = secs % 86400;
  int64_t y;
  unsigned mo, d;
  civil_from_days(days, &y, &mo, &d);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", y, mo, d, sod / 3600,
                     (sod / 60) % 60, sod % 60, ms % 1000);
}

std::string format_log_line(std::string_view timestamp, std::string_view level,
                            std::string_view target, std::string_view message) {
  std::string line;
  line.reserve(timestamp.size() + target.size() + message.size() + 16);
  line.append(timestamp);
  line += ' ';
  // Pads on the left, so "INFO" becomes " INFO"; the console copy in DesktopLogger::log pads on
  // the right.
  if (level.size() < 5) line.append(5 - level.size(), ' ');
  line.append(level);
  line += " [";
  line.append(target);
  line += "] ";
  for (char c : message) {
    line += c;
    // Indents continuation lines, so text inside a message can't pass for the start of a new
    // record: "a\nb" is stored as "a\n    b".
    if (c == '\n') line.append("    ");
  }
  line += '\n';
  return line;
}

DesktopLogFile::DesktopLogFile(PathFn path, uint64_t rotate_bytes)
    : path_(std::move(path)), rotate_bytes_(rotate_bytes) {}

platform::UniqueFd DesktopLogFile::open_file() const {
  auto path = path_();
  if (!path) return {};
  auto slash = path->find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      platform::create_dirs(path->substr(0, slash), 0700))
    return {};
  platform::UniqueFd fd(::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  // The mode given to open() applies only when the file is created; this also narrows a file that
  // already exists.
  if (fd.valid()) ::fchmod(fd.get(), 0600);
  return fd;
}

bool DesktopLogFile::ensure_open() {
  std::lock_guard lock(mu_);
  if (!fd_.valid()) fd_ = open_file();
  return fd_.valid();
}

void DesktopLogFile::flush() {
  std::lock_guard lock(mu_);
}

// Must be called without mu_ held, since it locks the mutex itself and std::mutex is not
// recursive. Until the new descriptor is swapped in, other threads keep writing to the renamed
// file.
void DesktopLogFile::test_size_and_rotate() {
  auto path = path_();
  if (!path) return;
  struct stat at_path;
  bool exists = ::stat(path->c_str(), &at_path) == 0;
  if (exists && static_cast<uint64_t>(at_path.st_size) >= rotate_bytes_) {
    std::string old = *path + ".old";
    ::unlink(old.c_str());
    ::rename(path->c_str(), old.c_str());
  } else {
    // Another instance may have rotated the file: a handle on the renamed file would keep
    // growing the predecessor, whose lines the next rotation deletes.
    std::lock_guard lock(mu_);
    struct stat held;
    // Inode numbers are unique only within one file system, so the device is compared too. A
    // deleted file counts as not the same and is created again below.
    bool same = fd_.valid() && exists && ::fstat(fd_.get(), &held) == 0 &&
                held.st_ino == at_path.st_ino && held.st_dev == at_path.st_dev;
    if (same || !fd_.valid()) return;
  }
  platform::UniqueFd fresh = open_file();
  std::lock_guard lock(mu_);
  fd_ = std::move(fresh);
}

void DesktopLogFile::append(std::string_view level, std::string_view target,
                            std::string_view message) {
  uint32_t n = write_count_.fetch_add(1, std::memory_order_relaxed);
  // Tests on the first append and then every 512th, so the file can grow past the limit between
  // tests.
  if (n % kLogSizeTestEvery == 0) test_size_and_rotate();
  std::string line = format_log_line(format_log_timestamp(std::chrono::system_clock::now()), level,
                                     target, message);
  std::lock_guard lock(mu_);
  // Retried on each append while no descriptor is held, so logging resumes once the file can be
  // opened.
  if (!fd_.valid()) fd_ = open_file();
  if (!fd_.valid()) return;
  platform::write_all(fd_.get(), line);
}

DesktopLogFile& desktop_log() {
  static DesktopLogFile* file = new DesktopLogFile(desktop_log_path);  // lives for the process
  return *file;
}

void append_desktop_log(std::string_view level, std::string_view target, std::string_view message) {
  desktop_log().append(level, target, message);
}

bool DesktopLogger::enabled(log::Level level, std::string_view target) const {
  return filter_.enabled(level, target);
}

void DesktopLogger::log(const log::Record& r) {
  if (!filter_.enabled(r.level, r.target)) return;
  append_desktop_log(log::level_name(r.level), r.target, r.message);
  if (!filter_.matches(r.message)) return;
  std::string line =
      fmt::format("[{}Z {:<5} {}] {}\n", format_log_timestamp(std::chrono::system_clock::now()),
                  log::level_name(r.level), r.target, r.message);
  platform::write_all(STDERR_FILENO, line);
}

void DesktopLogger::flush() {
  desktop_log().flush();
}

void setup_logging() {
  log::Filter filter = log::filter_from_env(std::getenv("QUORVEL_LOG"));
  // Read before the filter is moved into the logger below.
  log::Level max = filter.max_level();
  if (!desktop_log().ensure_open()) {
    std::string line = "[desktop-log] 无法打开日志文件: " + desktop_log_path().value_or("") + "\n";
    platform::write_all(STDERR_FILENO, line);
  }
  std::string error;
  if (!log::set_logger(std::make_unique<DesktopLogger>(std::move(filter)), &error)) {
    platform::write_all(STDERR_FILENO, "[desktop-log] 注册 logger 失败: " + error + "\n");
    return;
  }
  log::set_max_level(max);
}

}  // namespace velmaro::shell

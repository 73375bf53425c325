// The logging facade: one process-wide logger slot, levels, targets, and a cheap check that
// keeps records above the maximum level from being formatted at all.
//
//   VLOG_INFO("quorvel_lib", "Created directory: {}", path);
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace velmaro::log {

// Lower is more severe; Off admits nothing.
enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;
};

// Installs the process's logger. Fails (and drops `logger`) when one is already installed; the
// error text then says so. The maximum level is set separately, as the facade allows.
bool set_logger(std::unique_ptr<Logger> logger, std::string* error);
void set_max_level(Level level);
Level max_level();
Logger* logger();

// Whether a record of this level and target would be logged (max level and logger filter).
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

template <class... A>
void emit(Level level, std::string_view target, fmt::format_string<A...> f, A&&... args) {
  if (level > max_level()) return;
  write(level, target, fmt::format(f, std::forward<A>(args)...));
}

}  // namespace velmaro::log

#define VLOG_AT(level, target, ...)                         \
  do {                                                      \
    if ((level) <= ::velmaro::log::max_level())             \
      ::velmaro::log::emit((level), (target), __VA_ARGS__); \
  } while (0)
#define VLOG_ERROR(target, ...) VLOG_AT(::velmaro::log::Level::Error, target, __VA_ARGS__)
#define VLOG_WARN(target, ...) VLOG_AT(::velmaro::log::Level::Warn, target, __VA_ARGS__)
#define VLOG_INFO(target, ...) VLOG_AT(::velmaro::log::Level::Info, target, __VA_ARGS__)
#define VLOG_DEBUG(target, ...) VLOG_AT(::velmaro::log::Level::Debug, target, __VA_ARGS__)
#define VLOG_TRACE(target, ...) VLOG_AT(::velmaro::log::Level::Trace, target, __VA_ARGS__)

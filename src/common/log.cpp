/*
 * Keeps one process-wide logger and a maximum level in atomics, so threads that log read both
 * without a lock. The level is checked before the logger is loaded, and it starts as Off, so
 * records from Error to Trace are dropped until set_max_level raises it.
 */
#include "common/log.h"

#include <mutex>

namespace velmaro::log {
namespace {

std::atomic<Level> g_max_level{Level::Off};
std::atomic<Logger*> g_logger{nullptr};
std::once_flag g_once;

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
    default:
      return "OFF";
  }
}

bool set_logger(std::unique_ptr<Logger> logger, std::string* error) {
  bool installed = false;
  std::call_once(g_once, [&] {
    // Pairs with the acquire load in logger(): a thread that sees the pointer also sees the
    // finished object.
    g_logger.store(logger.release(), std::memory_order_release);  // lives for the process
    installed = true;
  });
  if (!installed && error)
    *error = "attempted to set a logger after the logging system was already initialized";
  return installed;
}

void set_max_level(Level level) {
  g_max_level.store(level, std::memory_order_relaxed);
}
Level max_level() {
  return g_max_level.load(std::memory_order_relaxed);
}
Logger* logger() {
  return g_logger.load(std::memory_order_acquire);
}

bool enabled(Level level, std::string_view target) {
  if (level > max_level()) return false;
  Logger* l = logger();
  return l && l->enabled(level, target);
}

// Does not ask Logger::enabled, so filtering by target is left to the logger's log.
void write(Level level, std::string_view target, std::string_view message) {
  if (level > max_level()) return;
  if (Logger* l = logger()) l->log(Record{level, target, message});
}

}  // namespace velmaro::log

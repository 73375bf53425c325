// The front end's half of the desktop log: entries the pages send, and the log folder commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/answer.h"
#include "common/args.h"

namespace velmaro::shell {

struct ClientLogEntry {
  std::string level;
  std::string module;
  std::string message;
};

// Reads one entry: an object {level, module?, message?} or an array of one to three texts.
std::optional<ClientLogEntry> read_client_log_entry(const Field& f, std::string* error);
std::optional<std::vector<ClientLogEntry>> read_client_log_entries(const Field& f,
                                                                   std::string* error);

Answer write_client_log(const std::vector<ClientLogEntry>& entries);
Answer get_log_dir();
Answer open_log_dir();

}  // namespace velmaro::shell

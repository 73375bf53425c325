// The level filter read from QUORVEL_LOG: comma-separated directives, each `level`,
// `target=level` or a bare `target` (everything from it), optionally followed by `/pattern`,
// a regular expression that console output must contain. The longest matching target prefix
// decides. An empty text means errors only; an unparsable one falls back to "info".
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"

namespace velmaro::log {

struct Directive {
  std::string target;  // empty: every target
  Level level;
};

struct Filter {
  std::vector<Directive> directives;  // longest target first
  std::optional<std::string> pattern_text;
  std::optional<std::regex> pattern;

  bool enabled(Level level, std::string_view target) const;
  bool matches(std::string_view message) const;  // the message pattern, if any
  Level max_level() const;                       // the most verbose directive
};

// nullopt when the text is not a valid filter.
std::optional<Filter> parse_filter(std::string_view spec);
// The filter from the environment value (absent or invalid → "info").
Filter filter_from_env(const char* value);

}  // namespace velmaro::log

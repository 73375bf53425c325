/*
 * Turns a filter text into directives ordered so that the first match decides, then answers
 * whether a level, target or message passes. parse_filter sets up that order and Filter::enabled
 * relies on it, so directives added later must be sorted in again. filter_from_env wraps the
 * parser and falls back to a fixed text that parses.
 */
#include "common/log_filter.h"

#include <algorithm>

#include "common/text.h"

namespace velmaro::log {
namespace {

std::optional<Level> parse_level(std::string_view s) {
  std::string l = ascii_lower(s);
  if (l == "off") return Level::Off;
  if (l == "error") return Level::Error;
  if (l == "warn") return Level::Warn;
  if (l == "info") return Level::Info;
  if (l == "debug") return Level::Debug;
  if (l == "trace") return Level::Trace;
  return std::nullopt;
}

bool valid_target(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' ||
           c == '.';
  });
}

}  // namespace

std::optional<Filter> parse_filter(std::string_view spec) {
  Filter f;
  std::string_view directives = spec;
  // Only the first slash splits the text; later ones belong to the pattern. A target cannot
  // contain a slash, so the split is unambiguous.
  if (auto slash = spec.find('/'); slash != std::string_view::npos) {
    directives = spec.substr(0, slash);
    std::string pattern(spec.substr(slash + 1));
    try {
      f.pattern = std::regex(pattern);
    } catch (const std::regex_error&) {
      return std::nullopt;
    }
    f.pattern_text = std::move(pattern);
  }
  std::string_view trimmed = trim(directives);
  if (trimmed.empty()) {
    f.directives.push_back({"", Level::Error});
    return f;
  }
  size_t start = 0;
  // The last piece moves start to size + 1, which ends the loop. Empty pieces, as in
  // "info,,net=debug", are skipped.
  while (start <= trimmed.size()) {
    size_t comma = trimmed.find(',', start);
    if (comma == std::string_view::npos) comma = trimmed.size();
    std::string_view d = trim(trimmed.substr(start, comma - start));
    start = comma + 1;
    if (d.empty()) continue;
    if (auto eq = d.find('='); eq != std::string_view::npos) {
      std::string_view target = trim(d.substr(0, eq));
      auto level = parse_level(trim(d.substr(eq + 1)));
      if (!level || !valid_target(target)) return std::nullopt;
      // A level name is tried before a target name, so a bare "debug" sets the level for every
      // target.
      f.directives.push_back({std::string(target), *level});
    } else if (auto level = parse_level(d)) {
      f.directives.push_back({"", *level});
    } else if (valid_target(d)) {
      f.directives.push_back({std::string(d), Level::Trace});
    } else {
      return std::nullopt;
    }
  }
  if (f.directives.empty()) f.directives.push_back({"", Level::Error});
  // A later directive for the same target replaces an earlier one.
  std::vector<Directive> unique;
  // Walking backwards meets the latest directive first: "net=debug,warn,net=info" leaves net=info
  // and then the targetless warn.
  for (auto it = f.directives.rbegin(); it != f.directives.rend(); ++it) {
    bool seen = std::any_of(unique.begin(), unique.end(),
                            [&](const Directive& u) { return u.target == it->target; });
    if (!seen) unique.push_back(*it);
  }
  // Longest target first, so the first match is the most specific.
  std::stable_sort(unique.begin(), unique.end(), [](const Directive& a, const Directive& b) {
    return a.target.size() > b.target.size();
  });
  f.directives = std::move(unique);
  return f;
}

Filter filter_from_env(const char* value) {
  if (value && is_valid_utf8(value)) {
    if (auto f = parse_filter(value)) return std::move(*f);
  }
  return *parse_filter("info");
}

bool Filter::enabled(Level level, std::string_view target) const {
  for (const Directive& d : directives) {
    // The prefix is plain text, so "net" also covers "network". The first match decides even when
    // it refuses the level.
    if (d.target.empty() || target.substr(0, d.target.size()) == d.target) return level <= d.level;
  }
  // Without a targetless directive, targets that match nothing are refused: "net=debug" alone
  // silences the rest.
  return false;
}

bool Filter::matches(std::string_view message) const {
  if (!pattern) return true;
  return std::regex_search(message.begin(), message.end(), *pattern);
}

Level Filter::max_level() const {
  Level m = Level::Off;
  for (const Directive& d : directives) m = std::max(m, d.level);
  return m;
}

}  // namespace velmaro::log

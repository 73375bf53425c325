// The include and exclude globs of the workspace searches. `fnmatch` has neither "**" nor brace
// alternatives, so the patterns are compiled here into a small automaton that matches in time
// proportional to pattern × path, whatever the pattern.
//
// Syntax: "*" and "?" (both also match "/"), "**" as a whole path component (any number of
// folders), "[...]" classes ("!" or "^" negates, ranges with "-"), "{a,b}" alternatives (not
// nested). Matching is case-sensitive; "\" is a path separator, never an escape, in patterns and
// paths alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace velmaro::fileviewer {

// One compiled pattern. Plain data: a list of automaton steps over Unicode scalar values.
struct Glob {
  struct Range {
    char32_t lo, hi;
  };
  enum class Op { Char, Any, Class, Split, Jump, Match };
  struct Step {
    Op op = Op::Match;
    char32_t ch = 0;            // Char
    std::vector<Range> ranges;  // Class
    bool negated = false;       // Class
    int next = 0, alt = 0;      // Split: both; Jump: next
  };
  std::vector<Step> steps;  // starts at 0
};

// The error text is the description after the pattern ("unclosed character class; missing ']'").
Expected<Glob> compile_glob(std::string_view pattern);
// Whether the whole path matches; the path is UTF-8 (invalid bytes never match a literal).
bool glob_matches(const Glob& glob, std::string_view path);

// A comma-separated list as the search options give it: pieces trimmed, empty ones dropped, and a
// piece without "/" or "\" followed by "**/" + piece, so "*.ts" also matches below the root.
std::vector<std::string> split_glob_list(std::string_view list);

// Any of several globs.
struct GlobSet {
  std::vector<Glob> globs;
};
bool glob_set_matches(const GlobSet& set, std::string_view path);

// The include and exclude sets of a search (each absent when its list is null or blank).
struct GlobFilter {
  std::optional<GlobSet> include, exclude;
};

// "glob 表达式无效 \"<pattern>\": <description>" for the first pattern that does not compile.
Expected<GlobFilter> build_glob_filter(const std::optional<std::string>& include,
                                       const std::optional<std::string>& exclude);
// Excluded paths never take part; with an include set only the paths it matches do.
bool glob_filter_allows(const GlobFilter& filter, std::string_view relative_path);

}  // namespace velmaro::fileviewer

// The regular expressions of the built-in content search and of replace-in-files: PCRE2 with
// Unicode classes and case folding, compiled to machine code where the platform allows, under
// match, depth and heap limits and, per command, a time budget, so no pattern can hang a search.
//
// The syntax is the one rg understands by default. PCRE2 knows more (back-references,
// look-around, recursion...), constructs that can take exponential time and that rg refuses; the
// syntax check below refuses them too, so a pattern means the same in both engines.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace velmaro::fileviewer {

inline constexpr std::string_view kRegexInvalid = "正则表达式无效";

// Done when the pattern passes, else the construct refused, as "<what> (offset N)".
Expected<void> check_regex_syntax(std::string_view pattern);

// The pattern with a backslash before each ASCII punctuation character, so it matches literally.
std::string escape_literal(std::string_view text);

// The time matching may take over one command, summed over every call of every expression the
// command compiled (one per thread). PCRE2's match limit bounds the work from one start position
// only; a call over a long text tries every position, and a search calls once per line, so
// without this budget one pattern could hold a command for minutes.
class MatchBudget {
 public:
  explicit MatchBudget(std::chrono::milliseconds allowed)
      : left_ns_(std::chrono::nanoseconds(allowed).count()) {}
  MatchBudget(const MatchBudget&) = delete;
  MatchBudget& operator=(const MatchBudget&) = delete;

  // True once a match was ended, or refused, because the time was used up: whatever the command
  // found is then incomplete.
  bool cut_short() const { return cut_short_.load(); }

 private:
  friend class SearchRegex;
  std::atomic<int64_t> left_ns_;
  std::atomic<bool> cut_short_{false};
};

// The budget of one content search or replace: far beyond what any sensible pattern needs over a
// large workspace, short enough that the commands queued behind it are not held for long.
inline constexpr std::chrono::seconds kMatchTime{5};

class SearchRegex {
 public:
  struct Span {
    size_t start = 0, end = 0;
  };
  enum class Found { Match, None, Limit };

  // The expression as PCRE2 reads it (after the syntax check), or "正则表达式无效: {error}".
  static Expected<SearchRegex> compile(std::string_view expression);

  SearchRegex(SearchRegex&&) noexcept;
  SearchRegex& operator=(SearchRegex&&) noexcept;
  ~SearchRegex();

  // From now on every match counts its time against `budget`, which must outlive those matches;
  // a match that would overrun it ends as Limit, and once it is spent no match is tried.
  void set_budget(MatchBudget* budget);

  // The leftmost match starting at or after `offset` in `subject` (UTF-8); Limit when a match,
  // depth or heap limit or the budget ended the attempt.
  Found find_at(std::string_view subject, size_t offset, Span* match) const;
  // The groups of the last match found (0 is the whole match); nullopt for a group that does not
  // exist or took no part.
  std::optional<Span> group(size_t number) const;
  std::optional<size_t> group_number(std::string_view name) const;

  // Whether a match in a whole text always also shows up when the lines are searched one by one,
  // and the other way round (no anchors the line split changes); the built-in search then skips
  // files without a match in one call.
  bool line_safe() const { return line_safe_; }

 private:
  struct Impl;
  explicit SearchRegex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  bool line_safe_ = false;
};

// Every match in `text`, left to right, as rg reports them: after an empty match the next search
// starts one character later, and an empty match right where the previous match ended is
// skipped. `visit` answers false to stop. Answers false when a limit ended a match (the matches
// visited so far stay visited).
bool for_each_match(const SearchRegex& re, std::string_view text,
                    const std::function<bool(const SearchRegex::Span&)>& visit);

// The expression of a search: the pattern as written or escaped, "\b(?:…)\b" for whole words,
// "(?i)" in front when case does not matter.
Expected<SearchRegex> build_search_regex(std::string_view pattern, bool regex, bool case_sensitive,
                                         bool whole_word);

// The replacement of the last match of `re` in `text`: "$$" is "$", "$name", "$7" and "${name}"
// insert a group (nothing when it does not exist or took no part); any other "$" is literal.
void expand_replacement(const SearchRegex& re, std::string_view text, std::string_view templ,
                        std::string& out);

}  // namespace velmaro::fileviewer

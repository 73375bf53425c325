#include "fileviewer/search_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <time.h>

#include <algorithm>

#include <fmt/format.h>

namespace velmaro::fileviewer {
namespace {

// Generous for any sensible pattern on a line of a 2 MiB file; small enough that a pattern
// built to backtrack forever gives up within a fraction of a second.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackMax = 8 * 1024 * 1024;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

Failure refused(std::string_view what, size_t offset) {
  return failure(fmt::format("{} (offset {})", what, offset));
}

// After "\x", "\p", "\P", "\o", "\N", "\u": a braced argument "{...}" belongs to the escape.
size_t skip_braced(std::string_view p, size_t i) {
  if (i < p.size() && p[i] == '{') {
    size_t close = p.find('}', i);
    return close == std::string_view::npos ? p.size() : close + 1;
  }
  return i;
}

// "{n}", "{n,}" or "{n,m}" at i: the index after it, or 0 when it is no counted repetition.
size_t counted_repetition(std::string_view p, size_t i) {
  size_t j = i + 1;
  size_t digits = 0;
  while (j < p.size() && is_digit(p[j])) ++j, ++digits;
  if (digits == 0) return 0;
  if (j < p.size() && p[j] == ',') {
    ++j;
    while (j < p.size() && is_digit(p[j])) ++j;
  }
  return j < p.size() && p[j] == '}' ? j + 1 : 0;
}

// What follows "(?" at i: done, or why it is refused.
Expected<void> check_group(std::string_view p, size_t open) {
  size_t i = open + 2;
  if (i >= p.size()) return {};
  char c = p[i];
  char d = i + 1 < p.size() ? p[i + 1] : '\0';
  if (c == '=' || c == '!' || (c == '<' && (d == '=' || d == '!')) || (c == '*') ||
      ((c == 'p' || c == 'n') && d == 'l'))  // (?*…) and (?pla:…) style
    return refused("look-around, including look-ahead and look-behind, is not supported", open);
  if (c == '>') return refused("atomic groups are not supported", open);
  if (c == 'R' || is_digit(c) || c == '&' || (c == 'P' && d == '>') ||
      ((c == '+' || c == '-') && is_digit(d)))
    return refused("recursion and subroutine calls are not supported", open);
  if (c == 'P' && d == '=') return refused("backreferences are not supported", open);
  if (c == 'C') return refused("callouts are not supported", open);
  if (c == '(') return refused("conditional groups are not supported", open);
  if (c == '|') return refused("branch reset groups are not supported", open);
  if (c == '\'') return refused("quoted group names are not supported", open);
  return {};
}

}  // namespace

Expected<void> check_regex_syntax(std::string_view p) {
  bool in_class = false;
  bool after_quantifier = false;
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) return {};  // the engine reports the dangling escape
      char d = p[i + 1];
      if (!in_class) {
        if (d >= '1' && d <= '9') return refused("backreferences are not supported", i);
        if (d == 'g' || d == 'k') return refused("backreferences are not supported", i);
        if (d == 'K') return refused("\\K (resetting the match start) is not supported", i);
      }
      if (d == 'Q' || d == 'E') return refused("\\Q…\\E quoting is not supported", i);
      if (d == 'C') return refused("\\C (one code unit) is not supported", i);
      i += 2;
      if (d == 'x' || d == 'p' || d == 'P' || d == 'o' || d == 'N' || d == 'u')
        i = skip_braced(p, i);
      after_quantifier = false;
      continue;
    }
    if (in_class) {
      if (c == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '=' || p[i + 1] == '.')) {
        size_t close = p.find(std::string{p[i + 1], ']'}, i + 2);
        i = close == std::string_view::npos ? p.size() : close + 2;
        continue;
      }
      if (c == ']') in_class = false;
      ++i;
      continue;
    }
    if (c == '[') {
      in_class = true;
      ++i;
      if (i < p.size() && p[i] == '^') ++i;
      if (i < p.size() && p[i] == ']') ++i;  // a leading "]" is a member
      after_quantifier = false;
      continue;
    }
    if (c == '(' && i + 1 < p.size() && p[i + 1] == '*')
      return refused("backtracking verbs and pattern-start options are not supported", i);
    if (c == '(' && i + 1 < p.size() && p[i + 1] == '?') {
      VELMARO_TRY(check_group(p, i));
    }
    if (c == '*' || c == '+' || c == '?') {
      if (after_quantifier && c == '+')
        return refused("possessive quantifiers are not supported", i);
      after_quantifier = !(after_quantifier && c == '?');  // "*?" is lazy, then done
      ++i;
      continue;
    }
    if (c == '{') {
      if (size_t end = counted_repetition(p, i)) {
        if (after_quantifier) return {};  // "a*{2}": the engine's own error
        i = end;
        after_quantifier = true;
        continue;
      }
    }
    after_quantifier = false;
    ++i;
  }
  return {};
}

std::string escape_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    bool punct = (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
                 (u >= 0x7B && u <= 0x7E);
    if (punct) out += '\\';
    out += c;
  }
  return out;
}

struct SearchRegex::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  bool jit = false;
  MatchBudget* budget = nullptr;
  int64_t deadline_ns = 0;  // of the match running, on the coarse clock
  ~Impl() {
    if (jit_stack) pcre2_jit_stack_free(jit_stack);
    if (context) pcre2_match_context_free(context);
    if (data) pcre2_match_data_free(data);
    if (code) pcre2_code_free(code);
  }
};

SearchRegex::SearchRegex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SearchRegex::SearchRegex(SearchRegex&&) noexcept = default;
SearchRegex& SearchRegex::operator=(SearchRegex&&) noexcept = default;
SearchRegex::~SearchRegex() = default;

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  return n < 0 ? fmt::format("error {}", code) : std::string(reinterpret_cast<char*>(buf), n);
}

// No "^", "$", "\A", "\z", "\Z" or "\G" outside a class: a match then never depends on where a
// line begins or ends.
bool without_anchors(std::string_view p) {
  bool in_class = false;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\') {
      if (i + 1 < p.size() && !in_class &&
          std::string_view("AzZG").find(p[i + 1]) != std::string_view::npos)
        return false;
      ++i;
    } else if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
      if (i + 1 < p.size() && p[i + 1] == '^') ++i;
      if (i + 1 < p.size() && p[i + 1] == ']') ++i;
    } else if (c == '^' || c == '$') {
      return false;
    }
  }
  return true;
}

// Put in front of every expression: a callout, which the engine runs at each start position it
// tries, so a match over a long text can be ended between two positions once its time is up.
// Without a callout function set it does nothing; it takes no group number and changes no match.
constexpr std::string_view kDeadlineCallout = "(?C)";

// Read at every start position: the coarse clock costs a few nanoseconds, and its steps of a few
// milliseconds are nothing against a budget of seconds.
int64_t coarse_now_ns() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int past_deadline(pcre2_callout_block*, void* deadline_ns) {
  return coarse_now_ns() < *static_cast<const int64_t*>(deadline_ns) ? 0 : PCRE2_ERROR_CALLOUT;
}

}  // namespace

Expected<SearchRegex> SearchRegex::compile(std::string_view expression) {
  auto invalid = [](std::string_view why) {
    return failure(fmt::format("{}: {}", kRegexInvalid, why));
  };
  if (auto checked = check_regex_syntax(expression); !checked) return invalid(checked.error());
  auto impl = std::make_unique<Impl>();
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (!cc) return invalid("out of memory");
  pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::string text = std::string(kDeadlineCallout).append(expression);
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                             PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF |
                                 PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C,
                             &error, &offset, cc);
  pcre2_compile_context_free(cc);
  if (!impl->code) {
    offset -= std::min<PCRE2_SIZE>(offset, kDeadlineCallout.size());  // as the user wrote it
    return invalid(fmt::format("{} (offset {})", pcre2_message(error), offset));
  }
  impl->jit = pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE) == 0;
  impl->data = pcre2_match_data_create_from_pattern(impl->code, nullptr);
  impl->context = pcre2_match_context_create(nullptr);
  if (!impl->data || !impl->context) return invalid("out of memory");
  pcre2_set_match_limit(impl->context, kMatchLimit);
  pcre2_set_depth_limit(impl->context, kDepthLimit);
  pcre2_set_heap_limit(impl->context, kHeapLimitKiB);
  if (impl->jit) {
    impl->jit_stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
    if (impl->jit_stack) pcre2_jit_stack_assign(impl->context, nullptr, impl->jit_stack);
  }
  SearchRegex re(std::move(impl));
  re.line_safe_ = without_anchors(expression);
  return re;
}

void SearchRegex::set_budget(MatchBudget* budget) {
  impl_->budget = budget;
  pcre2_set_callout(impl_->context, budget ? past_deadline : nullptr, &impl_->deadline_ns);
}

SearchRegex::Found SearchRegex::find_at(std::string_view subject, size_t offset,
                                        Span* match) const {
  MatchBudget* budget = impl_->budget;
  int64_t started = 0;
  if (budget) {
    int64_t left = budget->left_ns_.load();
    if (left <= 0) {
      budget->cut_short_ = true;
      return Found::Limit;
    }
    started = coarse_now_ns();
    impl_->deadline_ns = started + left;
  }
  int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                       offset, 0, impl_->data, impl_->context);
  if (budget) {
    budget->left_ns_ -= coarse_now_ns() - started;
    if (rc == PCRE2_ERROR_CALLOUT) budget->cut_short_ = true;
  }
  if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_BADOFFSET) return Found::None;
  if (rc < 0) return Found::Limit;  // match/depth/heap/JIT stack limits and anything unforeseen
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
  match->start = ov[0];
  match->end = ov[1];
  // "\K" is refused, so a match never ends before it starts; guard anyway.
  if (match->end < match->start) match->end = match->start;
  return Found::Match;
}

std::optional<SearchRegex::Span> SearchRegex::group(size_t number) const {
  if (number >= pcre2_get_ovector_count(impl_->data)) return std::nullopt;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
  if (ov[2 * number] == PCRE2_UNSET) return std::nullopt;
  return Span{ov[2 * number], ov[2 * number + 1]};
}

std::optional<size_t> SearchRegex::group_number(std::string_view name) const {
  std::string z(name);
  int n = pcre2_substring_number_from_name(impl_->code, reinterpret_cast<PCRE2_SPTR>(z.c_str()));
  if (n < 0) return std::nullopt;
  return static_cast<size_t>(n);
}

namespace {

size_t next_char(std::string_view text, size_t at) {
  if (at >= text.size()) return at + 1;
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

bool for_each_match(const SearchRegex& re, std::string_view text,
                    const std::function<bool(const SearchRegex::Span&)>& visit) {
  size_t from = 0;
  std::optional<size_t> last_end;
  while (from <= text.size()) {
    SearchRegex::Span m;
    auto found = re.find_at(text, from, &m);
    if (found == SearchRegex::Found::Limit) return false;
    if (found == SearchRegex::Found::None) break;
    if (m.start == m.end) {
      from = next_char(text, m.end);
      if (last_end == m.end) continue;
    } else {
      from = m.end;
    }
    last_end = m.end;
    if (!visit(m)) break;
  }
  return true;
}

Expected<SearchRegex> build_search_regex(std::string_view pattern, bool regex, bool case_sensitive,
                                         bool whole_word) {
  std::string text = regex ? std::string(pattern) : escape_literal(pattern);
  if (whole_word) text = "\\b(?:" + text + ")\\b";
  if (!case_sensitive) text = "(?i)" + text;
  return SearchRegex::compile(text);
}

void expand_replacement(const SearchRegex& re, std::string_view text, std::string_view templ,
                        std::string& out) {
  auto insert_group = [&](std::optional<size_t> number) {
    if (!number) return;
    if (auto g = re.group(*number)) out.append(text.substr(g->start, g->end - g->start));
  };
  auto by_reference = [&](std::string_view ref) -> std::optional<size_t> {
    bool digits = !ref.empty();
    for (char c : ref) digits = digits && is_digit(c);
    if (!digits) return re.group_number(ref);
    if (ref.size() > 9) return std::nullopt;  // far beyond any group count
    return static_cast<size_t>(std::stoul(std::string(ref)));
  };
  for (size_t i = 0; i < templ.size();) {
    char c = templ[i];
    if (c != '$' || i + 1 >= templ.size()) {
      out += c;
      ++i;
      continue;
    }
    char d = templ[i + 1];
    if (d == '$') {
      out += '$';
      i += 2;
    } else if (d == '{') {
      size_t close = templ.find('}', i + 2);
      if (close == std::string_view::npos) {
        out += '$';
        ++i;
        continue;
      }
      insert_group(by_reference(templ.substr(i + 2, close - i - 2)));
      i = close + 1;
    } else {
      size_t j = i + 1;
      auto word = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || is_digit(ch) || ch == '_';
      };
      while (j < templ.size() && word(templ[j])) ++j;
      if (j == i + 1) {
        out += '$';
        ++i;
        continue;
      }
      insert_group(by_reference(templ.substr(i + 1, j - i - 1)));
      i = j;
    }
  }
}

}  // namespace velmaro::fileviewer

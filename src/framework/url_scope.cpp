#include "framework/url_scope.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace velmaro::framework {
namespace {

// Generous for any link, small enough that a hostile one ends quickly.
constexpr uint32_t kMatchLimit = 1'000'000;

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};

}  // namespace

bool shell_open_allowed(const std::string& pattern, std::string_view link) {
  if (pattern.empty() || link.size() >= kMaxOpenLinkBytes) return false;
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Like the pattern's own syntax: "\w" and "." on code points, "\w" ASCII only; a link that
  // is not UTF-8 is matched on its valid parts.
  std::unique_ptr<pcre2_code, CodeFree> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
  if (!code) return false;
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  std::unique_ptr<pcre2_match_context, MatchContextFree> context(
      pcre2_match_context_create(nullptr));
  if (!data || !context) return false;
  pcre2_set_match_limit(context.get(), kMatchLimit);
  int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(link.data()), link.size(), 0, 0,
                       data.get(), context.get());
  return rc > 0;
}

}  // namespace velmaro::framework

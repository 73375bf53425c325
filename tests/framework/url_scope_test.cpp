// The shell plugin's `open` scope: the configuration's pattern against links of any size.
#include "framework/url_scope.h"

#include <gtest/gtest.h>

#include "config/app_config.h"

using velmaro::framework::kMaxOpenLinkBytes;
using velmaro::framework::shell_open_allowed;

TEST(ShellOpenScope, TheConfiguredPatternDecides) {
  const std::string pattern = velmaro::config::kShellOpenPattern;
  const std::string long_tail(100'000, 'a');
  struct Case {
    std::string link;
    bool allowed;
  } cases[] = {
      {"https://example.invalid/page", true},
      {"http://example.invalid", true},
      {"mailto:someone@example.invalid", true},
      {"tel:123456", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {" https://example.invalid", false},
      {"https://\xff\xfe.invalid/x", false},  // "\w" needs a word character first
      {"https://example.invalid/\xff\xfe", true},
      // Long links are matched without recursing per character.
      {"https://example.invalid/" + long_tail, true},
      {"https://example.invalid/" + std::string(kMaxOpenLinkBytes, 'a'), false},
      {"https://" + std::string(kMaxOpenLinkBytes - 9, 'a'), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell_open_allowed(pattern, c.link), c.allowed) << c.link.substr(0, 40);
  EXPECT_FALSE(shell_open_allowed("", "https://example.invalid"));
  EXPECT_FALSE(shell_open_allowed("(unclosed", "https://example.invalid"));
}

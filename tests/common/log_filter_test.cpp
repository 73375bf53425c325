/*
 * Checks how a filter spec such as "error,quorvel_lib::engine=debug" decides which log messages
 * pass. filter_from_env builds a Filter from the spec, with nullptr for an unset variable.
 * enabled() then judges level and target, while matches() judges the message text by the part
 * after a slash.
 */
#include "common/log_filter.h"

#include <gtest/gtest.h>

using namespace velmaro::log;

TEST(LogFilter, DirectiveSemantics) {
  struct Case {
    const char* spec;  // nullptr: the variable is absent
    Level level;
    const char* target;
    bool enabled;
  };
  // Absent and empty differ: nullptr lets Info through, the empty spec only Error. A directive
  // also covers targets below its own, and the more specific one wins. Without a bare level,
  // targets that no directive names are off.
  const Case cases[] = {
      {nullptr, Level::Info, "quorvel_lib", true},
      {nullptr, Level::Debug, "quorvel_lib", false},
      {"warn", Level::Info, "quorvel_lib", false},
      {"warn", Level::Warn, "quorvel_lib::engine", true},
      {"", Level::Warn, "quorvel_lib", false},
      {"", Level::Error, "quorvel_lib", true},
      {"error,quorvel_lib::engine=debug", Level::Debug, "quorvel_lib::engine", true},
      {"error,quorvel_lib::engine=debug", Level::Info, "quorvel_lib::fileviewer", false},
      {"quorvel_lib::engine=debug", Level::Error, "other", false},
      {"quorvel_lib", Level::Trace, "quorvel_lib::pty", true},
      {"info,quorvel_lib=off", Level::Error, "quorvel_lib", false},
      {"INFO", Level::Info, "x", true},
      {"bogus=loud", Level::Info, "x", true},  // invalid → info
      {"bogus=loud", Level::Debug, "x", false},
      {"a=info,a=error", Level::Info, "a", false},  // the later one for a target wins
      {"\xff", Level::Info, "x", true},             // not UTF-8 → info
  };
  for (const Case& c : cases) {
    Filter f = filter_from_env(c.spec);
    EXPECT_EQ(f.enabled(c.level, c.target), c.enabled)
        << (c.spec ? c.spec : "(absent)") << " " << level_name(c.level) << " " << c.target;
  }
}

TEST(LogFilter, MaxLevelIsTheMostVerboseDirective) {
  EXPECT_EQ(filter_from_env(nullptr).max_level(), Level::Info);
  EXPECT_EQ(filter_from_env("").max_level(), Level::Error);
  // The engine's trace counts although the general level is only warn.
  EXPECT_EQ(filter_from_env("warn,quorvel_lib::engine=trace").max_level(), Level::Trace);
}

TEST(LogFilter, MessagePatternAppliesToMessages) {
  Filter f = filter_from_env("info/gateway");
  EXPECT_TRUE(f.matches("[gateway] up"));
  EXPECT_FALSE(f.matches("[engine] up"));
  // Without a slash part there is no pattern, so the text is not restricted.
  EXPECT_TRUE(filter_from_env("info").matches("anything"));
}

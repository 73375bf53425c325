// The glob compiler: the syntax of the search options' include and exclude lists.
#include "fileviewer/glob.h"

#include <gtest/gtest.h>

using namespace velmaro::fileviewer;

TEST(Glob, MatchesWholePaths) {
  struct Case {
    const char* glob;
    const char* path;
    bool match;
  } cases[] = {
      {"*.ts", "a.ts", true},
      {"*.ts", "src/a/b.ts", true},  // "*" also matches "/"
      {"*.ts", "a.tsx", false},
      {"?.md", "a.md", true},
      {"?.md", "\xC3\xA4.md", true},  // one character, not one byte
      {"?.md", "ab.md", false},
      {"**/*.ts", "b.ts", true},
      {"**/*.ts", "x/y/b.ts", true},
      {"src/**", "src/a/b.c", true},
      {"src/**", "src", false},
      {"src/**", "lib/src/a", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"a**b", "a/x/b", true},  // not a whole component: a plain "*"
      {"**", "any/thing", true},
      {"docs", "docs", true},
      {"**/docs", "x/docs", true},
      {"**/docs", "docs/a.txt", false},
      {"[abc].txt", "b.txt", true},
      {"[!abc].txt", "b.txt", false},
      {"[^abc].txt", "d.txt", true},
      {"[a-c]x", "cx", true},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"*.{ts,tsx}", "a/b.tsx", true},
      {"*.{ts,tsx}", "a/b.js", false},
      {"{src/**,*.md}", "src/a", true},
      {"{,x}a", "a", true},
      {"A.TXT", "a.txt", false},      // case counts
      {"src\\*.c", "src/a.c", true},  // "\" separates
      {"src/*.c", "src\\a.c", true},
      {"a,b", "a,b", true},  // a comma outside braces is literal
  };
  for (const auto& c : cases) {
    auto g = compile_glob(c.glob);
    // Must be an ASSERT: *g below may not be read when compiling failed.
    ASSERT_TRUE(g.ok()) << c.glob << ": " << g.error();
    EXPECT_EQ(glob_matches(*g, c.path), c.match) << c.glob << " on " << c.path;
  }
}

TEST(Glob, RefusesBrokenPatternsAndSplitsLists) {
  struct Case {
    const char* glob;
    const char* error;
  } cases[] = {
      {"[abc", "unclosed character class; missing ']'"},
      {"[z-a]", "invalid range; 'z' > 'a'"},
      {"{a,{b}}", "nested alternate groups are not allowed"},
      {"a}", "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)"},
      {"{a", "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
  };
  // Every row has to fail to compile; the text tells the user which bracket or brace is at fault.
  for (const auto& c : cases) EXPECT_EQ(compile_glob(c.glob).error(), c.error) << c.glob;

  EXPECT_EQ(split_glob_list("*.ts, src/** ,, src"),
            (std::vector<std::string>{"*.ts", "**/*.ts", "src/**", "src", "**/src"}));
  // One broken item refuses the whole list, although "ok" before it is valid. The message quotes
  // the trimmed item.
  auto bad = build_glob_filter(std::string("ok, [x"), std::nullopt);
  EXPECT_EQ(bad.error(), "glob 表达式无效 \"[x\": unclosed character class; missing ']'");
  auto blank = build_glob_filter(std::string(" , "), std::string(""));
  ASSERT_TRUE(blank.ok());
  // A list with nothing in it leaves the filter absent, which is different from a filter that
  // matches nothing.
  EXPECT_FALSE(blank->include.has_value());
  EXPECT_FALSE(blank->exclude.has_value());

  // A pattern of thousands of alternatives still matches without deep recursion.
  std::string many = "{";
  // Builds "{x0,x1,...,x19999,hit}". The match is the last of 20001 alternatives, and "miss" has
  // to fail against all of them.
  for (int i = 0; i < 20000; ++i) many += "x" + std::to_string(i) + ",";
  many += "hit}";
  auto g = compile_glob(many);
  ASSERT_TRUE(g.ok());
  EXPECT_TRUE(glob_matches(*g, "hit"));
  EXPECT_FALSE(glob_matches(*g, "miss"));
}

// Content search on trees made here, through the real rg and through the built-in engine: both
// must give the same hits wherever their rules agree. Fake rg scripts only where the real one
// cannot show the case (a failing exit, a stall after the hit limit).
#include "fileviewer/search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>

#include "deep_tree.h"
#include "fileviewer/encoding.h"
#include "fileviewer/replace.h"
#include "platform/fd.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

FvSearchOpts opts(bool regex = false, bool case_sensitive = true, bool whole_word = false) {
  FvSearchOpts o;
  o.regex = regex;
  o.case_sensitive = case_sensitive;
  o.whole_word = whole_word;
  return o;
}

FvSearchOpts with_globs(std::optional<std::string> include, std::optional<std::string> exclude) {
  FvSearchOpts o = opts();
  o.include_glob = std::move(include);
  o.exclude_glob = std::move(exclude);
  return o;
}

std::string gbk(const std::string& utf8) {
  return *encode_gbk(utf8);
}

struct Hit {
  std::string rel;
  uint32_t line, column;
  std::string match;
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << h.rel << ":" << h.line << ":" << h.column << " " << h.match;
}

enum Engines { kBoth, kBuiltinOnly };

struct Case {
  std::string what;
  std::vector<std::pair<std::string, std::string>> files;
  std::string pattern;
  FvSearchOpts opts;
  std::vector<Hit> hits;
  std::string line_text = "";  // of the first hit, when given
  std::string root = "";       // below the case's folder
  Engines engines = kBoth;
};

// A call running in a child process, so that a test can stop waiting for it.
struct Running {
  pid_t pid;
  int out;
};

Running start_in_child(const std::function<std::string()>& call) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    platform::write_all(fds[1], call());
    ::_exit(0);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// What the call answered, or nullopt when it had not ended by `deadline` (it is then killed).
std::optional<std::string> answer_by(Running r, std::chrono::steady_clock::time_point deadline) {
  platform::UniqueFd out(r.out);
  std::string answer;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{out.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) break;
    char buf[4096];
    ssize_t n = ::read(out.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::waitpid(r.pid, nullptr, 0);
      return answer;
    }
    answer.append(buf, static_cast<size_t>(n));
  }
  ::kill(r.pid, SIGKILL);
  ::waitpid(r.pid, nullptr, 0);
  return std::nullopt;
}

class Search : public fvtest::TempDir {
 protected:
  // The hits of one engine, paths relative to the case's folder, in a stable order (rg searches
  // files in parallel).
  std::vector<Hit> run(bool rg, const std::string& base, const Case& c,
                       std::vector<FvSearchMatch>* raw = nullptr) {
    std::string root = c.root.empty() ? base : base + "/" + c.root;
    auto r = rg ? search_with_ripgrep("rg", root, c.pattern, c.opts, 2000)
                : search_builtin(root, c.pattern, c.opts, 2000);
    EXPECT_TRUE(r.ok()) << c.what << ": " << r.error();
    std::vector<Hit> out;
    if (!r) return out;
    for (const auto& m : *r) {
      EXPECT_EQ(m.path.rfind(root, 0), 0u) << m.path;
      out.push_back({m.path.substr(base.size() + 1), m.line, m.column, m.match_text});
    }
    std::sort(out.begin(), out.end(), [](const Hit& a, const Hit& b) {
      return std::tie(a.rel, a.line, a.column) < std::tie(b.rel, b.line, b.column);
    });
    if (raw) *raw = std::move(*r);
    return out;
  }

  std::string make(const std::string& name, const Case& c) {
    std::string base = path(name);
    for (const auto& [rel, bytes] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(base + "/" + rel).parent_path());
      put(name + "/" + rel, bytes);
    }
    std::filesystem::create_directories(base);
    return base;
  }

  std::string fake_rg(const std::string& body) {
    std::string dir = path("fake-bin");
    std::filesystem::create_directories(dir);
    std::string script = put("fake-bin/rg", "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\n" + body);
    ::chmod(script.c_str(), 0755);
    return dir + ":/usr/bin:/bin";
  }
};

TEST_F(Search, BothEnginesGiveTheSameHits) {
  std::string crowd;
  for (int i = 0; i < 3 * 1024 * 1024 / 2; ++i) crowd += "x\n";
  const Case cases[] = {
      {"three in a line",
       {{"a.txt", "foo foo foo\n"}},
       "foo",
       opts(),
       {{"a.txt", 1, 1, "foo"}, {"a.txt", 1, 5, "foo"}, {"a.txt", 1, 9, "foo"}},
       "foo foo foo"},
      {"long prefix",
       {{"a.txt", std::string(401, 'x') + "needle tail\n"}},
       "needle",
       opts(),
       {{"a.txt", 1, 402, "needle"}},
       std::string(400, 'x')},
      {"é and a tab",
       {{"a.txt", "\xC3\xA9\tneedle\n"}},
       "needle",
       opts(),
       {{"a.txt", 1, 3, "needle"}}},
      {"CRLF",
       {{"a.txt", "one\r\nneedle\r\n"}},
       "needle",
       opts(),
       {{"a.txt", 2, 1, "needle"}},
       "needle"},
      {"3 MiB file", {{"big.txt", "needle\n" + crowd}}, "needle", opts(), {}},
      {"skipped folders",
       {{"Build/a.txt", "needle"}, {"NODE_MODULES/b.txt", "needle"}, {"src/c.txt", "needle"}},
       "needle",
       opts(),
       {{"src/c.txt", 1, 1, "needle"}}},
      {"root below a build folder",
       {{"build/proj/a.txt", "needle"}},
       "needle",
       opts(),
       {{"build/proj/a.txt", 1, 1, "needle"}},
       "",
       "build/proj"},
      {"include src/**",
       {{"src/a.txt", "needle"}, {"b.txt", "needle"}},
       "needle",
       with_globs("src/**", std::nullopt),
       {{"src/a.txt", 1, 1, "needle"}}},
      {"include *.ts",
       {{"src/a/b.ts", "needle"}, {"c.js", "needle"}},
       "needle",
       with_globs(" *.ts ,", "  "),
       {{"src/a/b.ts", 1, 1, "needle"}}},
      {"exclude docs: the names",
       {{"docs", "needle"}, {"x/docs", "needle"}, {"keep.txt", "needle"}},
       "needle", with_globs(std::nullopt, "docs"), {{"keep.txt", 1, 1, "needle"}}, "", "",
       kBuiltinOnly},
      {"exclude docs: not a folder", {{"docs/a.txt", "needle"}}, "needle",
       with_globs(std::nullopt, "docs"), {{"docs/a.txt", 1, 1, "needle"}}, "", "", kBuiltinOnly},
      {"GBK line",
       {{"g.txt", gbk("\xE4\xB8\xAD\xE6\x96\x87"
                      "foo\n")}},
       "foo",
       opts(),
       {{"g.txt", 1, 3, "foo"}},
       "\xE4\xB8\xAD\xE6\x96\x87"
       "foo"},
      {"named group", {{"r.txt", "xa\n"}}, "(?P<n>a)", opts(true), {{"r.txt", 1, 2, "a"}}},
      {"Han script",
       {{"r.txt", "ab \xE6\xB1\x89\xE5\xAD\x97!\n"}},
       "\\p{Han}+",
       opts(true),
       {{"r.txt", 1, 4, "\xE6\xB1\x89\xE5\xAD\x97"}}},
      {"Unicode case",
       {{"r.txt", "\xC3\x84RGER\n"}},
       "(?i)\xC3\xA4rger",
       opts(true),
       {{"r.txt", 1, 1, "\xC3\x84RGER"}}},
      {"whole word Han",
       {{"r.txt", "\xE4\xB8\xAD\xE6\x96\x87 x\n\xE4\xB8\xAD\xE6\x96\x87x\n"}},
       "\xE4\xB8\xAD\xE6\x96\x87",
       opts(false, true, true),
       {{"r.txt", 1, 1, "\xE4\xB8\xAD\xE6\x96\x87"}}},
      {"ignore case literal",
       {{"r.txt", "a.B A.b ab\n"}},
       "a.b",
       opts(false, false),
       {{"r.txt", 1, 1, "a.B"}, {"r.txt", 1, 5, "A.b"}}},
      {"empty matches",
       {{"r.txt", "ab\n"}},
       "x*",
       opts(true),
       {{"r.txt", 1, 1, ""}, {"r.txt", 1, 2, ""}, {"r.txt", 1, 3, ""}}},
      {"anchors per line",
       {{"r.txt", "foo\nx foo\nfoo\n"}},
       "^foo",
       opts(true),
       {{"r.txt", 1, 1, "foo"}, {"r.txt", 3, 1, "foo"}}},
      {"late first hit",
       {{"r.txt", "a\nb\nc\nzz needle\n"}},
       "needle",
       opts(),
       {{"r.txt", 4, 4, "needle"}}},
      {"backtracking", {{"r.txt", std::string(50'000, 'a') + "b\nab\n"}}, "(a+)+$", opts(true), {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string base = make("case" + std::to_string(i), c);
    std::vector<FvSearchMatch> raw;
    EXPECT_EQ(run(false, base, c, &raw), c.hits) << "built-in: " << c.what;
    if (!c.line_text.empty() && !raw.empty()) {
      EXPECT_EQ(raw[0].line_text, c.line_text) << c.what;
    }
    if (c.engines == kBuiltinOnly) continue;
    EXPECT_EQ(run(true, base, c, &raw), c.hits) << "rg: " << c.what;
    if (!c.line_text.empty() && !raw.empty()) {
      EXPECT_EQ(raw[0].line_text, c.line_text) << c.what;
    }
  }
}

TEST_F(Search, HitLimitsAndTheStoppedRg) {
  std::string many;
  for (int i = 0; i < 2500; ++i) many += "hit\n";
  put("many.txt", many);
  for (uint32_t max : {0u, 500u}) {
    FvSearchOpts o = opts();
    o.max_results = max;
    size_t want = max == 0 ? 2000 : max;
    auto through_rg = search_files(dir_, "hit", o);
    ASSERT_TRUE(through_rg.ok()) << through_rg.error();
    EXPECT_EQ(through_rg->size(), want);
    fvtest::ScopedPath no_rg(path("nothing-here"));
    auto builtin = search_files(dir_, "hit", o);
    ASSERT_TRUE(builtin.ok());
    EXPECT_EQ(builtin->size(), want);
    EXPECT_EQ(builtin->back().line, want);
  }
}

TEST_F(Search, RootAndPatternChecks) {
  EXPECT_TRUE(search_files(path("missing"), "", opts())->empty());
  put("file", "x");
  for (const std::string& root : {path("missing"), path("file")})
    EXPECT_EQ(search_files(root, "x", opts()).error(), "搜索根目录不存在或不是目录: " + root);

  fvtest::ScopedPath no_rg(path("nothing-here"));
  for (const char* p : {"(?=a)", "(a)\\1", "(?>a)", "a++", "(?R)", "a\\Kb", "(?(1)a)", "(?<!a)b",
                        "\\Qa\\E", "(*LIMIT_MATCH=1)a", "(?C1)a", "\\k<n>", "[a"}) {
    auto r = search_files(dir_, p, opts(true));
    ASSERT_FALSE(r.ok()) << p;
    EXPECT_EQ(r.error().rfind("正则表达式无效: ", 0), 0u) << p << " → " << r.error();
  }
  // Escaped or inside a class, the same characters are harmless.
  for (const char* p : {"\\(\\?=a\\)", "[(?=]", "a+b", "a*?", "a{2}", "\\\\1", "(?i)x", "(?<n>a)"})
    EXPECT_TRUE(search_files(dir_, p, opts(true)).ok()) << p;
  put("g.txt", "x");
  auto glob = search_files(dir_, "x", with_globs("*.c, [a", std::nullopt));
  EXPECT_EQ(glob.error(), "glob 表达式无效 \"[a\": unclosed character class; missing ']'");
}

TEST_F(Search, FakeRgExitsAndStalls) {
  std::filesystem::create_directories(path("t"));
  put("t/a.txt", "needle\n");
  std::string root = path("t");

  // Exit 2: the built-in engine answers (the warning is checked through the harness).
  {
    fvtest::ScopedPath p(fake_rg("echo 'rg: some file was unreadable' >&2\nexit 2\n"));
    auto r = search_files(root, "needle", opts());
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].path, root + "/a.txt");
    // A pattern the built-in engine refuses answers rg's message.
    EXPECT_EQ(search_files(root, "(?=x)", opts(true)).error(), "rg: some file was unreadable");
  }
  // Exit 1 means no match, without the built-in search.
  {
    fvtest::ScopedPath p(fake_rg("exit 1\n"));
    EXPECT_TRUE(search_files(root, "needle", opts())->empty());
  }
  // 500 hits, then silence: the answer comes at the limit and rg is killed and reaped.
  {
    std::string line =
        R"({"type":"match","data":{"path":{"text":")" + root +
        R"(/a.txt"},"lines":{"text":"hit\n"},"line_number":7,"submatches":[{"match":{"text":"hit"},"start":0,"end":3}]}})";
    std::string lines;
    for (int i = 0; i < 500; ++i) lines += line + "\n";
    put("hits.json", lines);
    fvtest::ScopedPath p(fake_rg("echo $$ > '" + path("pid") + "'\ncat '" + path("hits.json") +
                                 "'\nexec sleep 600\n"));
    FvSearchOpts o = opts();
    o.max_results = 500;
    auto r = search_files(root, "hit", o);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), 500u);
    EXPECT_EQ((*r)[499].line, 7u);
    pid_t pid = std::stoi(slurp(path("pid")));
    // Reaped: not even a zombie is left.
    EXPECT_NE(::kill(pid, 0), 0);
  }
}

// Patterns that backtrack without end. The built-in engine paid PCRE2's match limit on every line
// (2,000 lines: 34 s), or spent minutes in one call over a long text, while every later command
// waited. Now each command stops once matching has taken its time, says so, and leaves the files
// as they were. Each runs in a child process given 30 s, six times the 5 s matching may take.
TEST_F(Search, BacktrackingPatternsEndWithinTheMatchTime) {
  std::string limit_lines, runs;
  for (int i = 0; i < 6000; ++i) limit_lines += std::string(28, 'a') + "b\n";  // each: the limit
  for (int i = 0; i < 3000; ++i) runs += std::string(21, 'a') + "b\n";  // under it, yet minutes
  std::string one_line = runs;
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  const std::string searched = "搜索已中止: 正则表达式匹配超过 5 秒，请简化表达式";
  const std::string replaced =
      "替换已中止: 正则表达式匹配超过 5 秒，已替换 0 处，涉及 0 个文件，请简化表达式";
  // rg refuses "\n" in a pattern, so with rg on PATH the built-in engine answers as well.
  const std::string refused_by_rg = "(a+)+(?:\\n|\\d)";
  struct Case {
    std::string what;
    bool replace;
    bool rg;
    std::string pattern, text, answer;
  } cases[] = {
      {"search, a limit on every line", false, false, "(a+)+$", limit_lines, searched},
      {"search after rg refused", false, true, refused_by_rg, limit_lines, searched},
      {"search, one long line", false, false, "(a+)+$", one_line, searched},
      {"replace, one call over the text", true, false, "(a+)+$", runs, replaced},
      {"replace after rg refused", true, true, refused_by_rg, runs, replaced},
  };
  std::string no_tools = path("nothing-here");
  const char* path_env = std::getenv("PATH");
  std::string with_rg = path_env ? path_env : "/usr/bin:/bin";
  std::vector<Running> running;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string root = path("case" + std::to_string(i));
    std::filesystem::create_directories(root);
    put("case" + std::to_string(i) + "/a.txt", c.text);
    running.push_back(start_in_child([&, root] {
      ::setenv("PATH", (c.rg ? with_rg : no_tools).c_str(), 1);
      FvSearchOpts o = opts(true);
      if (c.replace) {
        auto r = replace_in_files(root, c.pattern, "x", o);
        return r ? std::string("replaced") : r.error();
      }
      auto r = search_files(root, c.pattern, o);
      return r ? std::to_string(r->size()) + " hits" : r.error();
    }));
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto answer = answer_by(running[i], deadline);  // every child ends here, answered or killed
    EXPECT_EQ(answer.value_or("no answer within 30 s"), c.answer) << c.what;
    EXPECT_EQ(slurp(path("case" + std::to_string(i) + "/a.txt")), c.text) << c.what;
  }
}

// 3,000 nested folders hold paths of 6,000 bytes, and the usual 1,024 descriptors are far fewer
// than one per level. rg cannot open such paths ("File name too long", exit 2), so with rg on
// PATH the built-in engine answers too.
TEST_F(Search, FindsTextBelowThousandsOfNestedFolders) {
  std::string root = path("deep");
  std::filesystem::create_directories(root);
  std::vector<std::string> want;
  for (const auto& f : fvtest::make_nested_folders(root, 3000, 100, "x needle\n"))
    want.push_back(fvtest::nested_form(root, f));
  std::sort(want.begin(), want.end());
  fvtest::ScopedFdLimit usual(1024);
  for (bool rg : {false, true}) {
    std::optional<fvtest::ScopedPath> no_rg;
    if (!rg) no_rg.emplace(path("nothing-here"));
    auto r = search_files(root, "needle", opts());
    ASSERT_TRUE(r.ok()) << r.error();
    std::vector<std::string> found;
    for (const auto& m : *r) {
      found.push_back(fvtest::nested_form(root, m.path));
      EXPECT_EQ(m.column, 3u);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, want) << (rg ? "rg on PATH" : "built-in");
  }
}

// rg prints texts that are not UTF-8 as {"bytes": base64}; such hits are decoded, not dropped.
TEST_F(Search, RgJsonLinesAreDecoded) {
  RipgrepRoot root{"/w", "/real/w"};
  std::vector<FvSearchMatch> out;
  // "中文foo\r\n" in GBK, the path "/real/w/\xff.txt", the match as text.
  parse_ripgrep_line(
      R"({"type":"match","data":{"path":{"bytes":"L3JlYWwvdy//LnR4dA=="},"lines":{"bytes":"1tDOxGZvbw0K"},"line_number":3,"submatches":[{"match":{"text":"foo"},"start":4,"end":7}]}})",
      root, 10, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].path, "/w/\xEF\xBF\xBD.txt");
  EXPECT_EQ(out[0].line, 3u);
  EXPECT_EQ(out[0].column, 3u);
  EXPECT_EQ(out[0].line_text,
            "\xE4\xB8\xAD\xE6\x96\x87"
            "foo");
  EXPECT_EQ(out[0].match_text, "foo");

  for (const char* skipped : {"", "not json", R"({"type":"begin","data":{}})", "[1,2]",
                              R"({"type":"match","data":{"submatches":{}}})"}) {
    parse_ripgrep_line(skipped, root, 10, out);
    EXPECT_EQ(out.size(), 1u) << skipped;
  }
  // Missing texts are empty, a negative line number is 0, a start past the line is capped, and
  // the limit stops inside the submatches.
  parse_ripgrep_line(
      R"({"type":"match","data":{"line_number":-4,"lines":{"text":"ab"},"submatches":[{"start":99},{"start":1},{"start":0}]}})",
      root, 3, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].line, 0u);
  EXPECT_EQ(out[1].column, 3u);
  EXPECT_EQ(out[2].column, 2u);
  EXPECT_EQ(out[2].match_text, "");
}

}  // namespace

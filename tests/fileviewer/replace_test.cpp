// Replace in files, with rg choosing the files and with rg off PATH: encodings and line endings
// kept, files whose rewrite would change untouched bytes refused, the save's guarantees kept.
#include "fileviewer/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fileviewer/encoding.h"
#include "platform/process.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

const std::string kGbkFixture = VELMARO_SOURCE_DIR "/tests/fileviewer/fixtures/gbk-sample.txt";

FvSearchOpts opts(bool regex) {
  FvSearchOpts o;
  o.regex = regex;
  o.case_sensitive = true;
  return o;
}

// Each test runs with both parameter values: true leaves PATH alone, false points it at a folder
// without rg.
class Replace : public fvtest::TempDir, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // The base set-up runs first because path() builds on the temporary folder.
    if (!GetParam()) no_rg_.emplace(path("no-tools"));
  }
  void TearDown() override {
    // Ends the PATH override before the base class tears down the folder it points into.
    no_rg_.reset();
    TempDir::TearDown();
  }

  // A fresh folder holding the files, then the replace over it.
  FvReplaceResult replace(const std::string& folder,
                          const std::vector<std::pair<std::string, std::string>>& files,
                          const std::string& search, const std::string& with,
                          const FvSearchOpts& o) {
    std::filesystem::create_directories(path(folder));
    for (const auto& [name, bytes] : files) put(folder + "/" + name, bytes);
    auto r = replace_in_files(path(folder), search, with, o);
    // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failure the caller gets an empty result and its own checks still run.
    EXPECT_TRUE(r.ok()) << r.error();
    return r ? *r : FvReplaceResult{};
  }

  std::optional<fvtest::ScopedPath> no_rg_;
};

std::string gbk(const std::string& utf8) {
  // Dereferenced unchecked, so callers may pass only text that GBK can hold.
  return *encode_gbk(utf8);
}

TEST_P(Replace, TemplatesAndEmptyMatches) {
  // "$1a" names a group "1a", which does not exist and gives nothing, while "${1}a" gives "ba". In
  // the long template $x is "a", $2 "b", $0 "ab", $9 empty, and the unclosed "${x" stays literal.
  // "x*" matches empty at the four positions of "abc". "^foo" matches at the start of the text,
  // not of each line. Without regex, "$5" is plain text.
  struct Case {
    std::string search, with;
    bool regex;
    std::string before, after;
    uint32_t count;
  } cases[] = {
      {"a(b)", "[$1]", true, "ab", "[b]", 1},
      {"a(b)", "$$5", true, "ab", "$5", 1},
      {"a(b)", "$1a", true, "ab", "", 1},
      {"a(b)", "${1}a", true, "ab", "ba", 1},
      {"(?P<x>a)(b)", "$x-$2-$0-$9-${x", true, "ab", "a-b-ab--${x", 1},
      {"x*", "-", true, "abc", "-a-b-c-", 4},
      {"b", "$5", false, "ab", "a$5", 1},
      {"^foo", "bar", true, "foo\nfoo\nx foo\n", "bar\nfoo\nx foo\n", 1},
      {"foo", "bar", false, "foo foo\nfoo\n", "bar bar\nbar\n", 3},  // maxResults 1 below
  };
  int i = 0;
  for (const auto& c : cases) {
    FvSearchOpts o = opts(c.regex);
    // The hit limit must not cut a replace short: the last case still makes 3 replacements.
    o.max_results = 1;
    // A folder of its own keeps one case's file out of the next case's counts.
    std::string folder = "t" + std::to_string(i++);
    auto r = replace(folder, {{"f.txt", c.before}}, c.search, c.with, o);
    EXPECT_EQ(slurp(path(folder + "/f.txt")), c.after) << c.search << " → " << c.with;
    EXPECT_EQ(r.files_changed, 1u) << c.search;
    EXPECT_EQ(r.replacements, c.count) << c.search;
  }
  auto none = replace("none", {{"f.txt", "abc"}}, "absent", "x", opts(false));
  EXPECT_EQ(none.files_changed + none.replacements, 0u);
}

TEST_P(Replace, KeepsEncodingsLineEndingsAndModes) {
  // GBK: only the matched bytes change, as cmp sees it.
  std::filesystem::create_directories(path("gbk"));
  std::string original = slurp(kGbkFixture);
  // Works on a copy, since a replace rewrites files in place of the originals and the fixture is
  // shared.
  put("gbk/copy.txt", original);
  auto r = replace_in_files(path("gbk"), "GBK", "XYZ", opts(false));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->files_changed, 1u);
  platform::RunOptions cmp;
  // cmp -l prints one line per differing byte. It exits nonzero when files differ, as they do
  // here, so diff.ok() below tells that it ran, not that the files are equal.
  cmp.spawn.argv = {"/usr/bin/cmp", "-l", kGbkFixture, path("gbk/copy.txt")};
  auto diff = platform::run(cmp);
  ASSERT_TRUE(diff.ok());
  size_t changed = std::count(diff->out.begin(), diff->out.end(), '\n');
  // "GBK" and "XYZ" have equal length and differ in all three bytes, so each replacement accounts
  // for exactly three lines. A changed byte elsewhere would break the product.
  EXPECT_EQ(changed, 3u * r->replacements) << diff->out;
  std::string expected = original;
  // Searching from the start each time still ends, because "XYZ" brings in no new "GBK".
  for (size_t at; (at = expected.find("GBK")) != std::string::npos;) expected.replace(at, 3, "XYZ");
  EXPECT_EQ(slurp(path("gbk/copy.txt")), expected);

  // A byte-order mark and CRLF stay; a script keeps its mode; nothing is left beside them.
  std::filesystem::create_directories(path("keep"));
  put("keep/bom.txt", "\xEF\xBB\xBFone foo\r\ntwo foo\r\n");
  put("keep/run.sh", "#!/bin/sh\necho foo\n");
  ::chmod(path("keep/run.sh").c_str(), 0750);
  auto kept = replace_in_files(path("keep"), "foo", "bar", opts(false));
  EXPECT_EQ(kept->files_changed, 2u);
  EXPECT_EQ(kept->replacements, 3u);
  EXPECT_EQ(slurp(path("keep/bom.txt")), "\xEF\xBB\xBFone bar\r\ntwo bar\r\n");
  struct stat st;
  ASSERT_EQ(::stat(path("keep/run.sh").c_str(), &st), 0);
  // The rewritten script must carry 0750 over, whatever mode a newly created file would get.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path("keep")))
    names.insert(e.path().filename().string());
  // Comparing the whole listing catches a temporary or backup file left behind under any name.
  EXPECT_EQ(names, (std::set<std::string>{"bom.txt", "run.sh"}));
}

// Bytes in hexadecimal, for readable failures.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // unsigned char matters: with a signed one, bytes from 0x80 up would give negative indexes. 0xA3
  // becomes "A3 ".
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  return out;
}

TEST_P(Replace, OnlyTheMatchedBytesOfAGbkFileChange) {
  // A1A1 and A3A0 both read as U+3000, 0x80 and A2E3 both as U+20AC, and 81 30 81 30 (U+0080)
  // has no two-byte form: text written back whole would change or lose them.
  const std::string kFour = "\x81\x30\x81\x30", kNi = "\xC4\xE3";  // U+0080, 你
  // Decoded and encoded again as a whole, these seven bytes would become the six bytes A1 A1 A1 A1
  // 80 80.
  const std::string kForms = "\xA1\xA1\xA3\xA0\x80\xA2\xE3";
  // The expected bytes keep each stretch between matches raw and encode just the inserted text: a
  // euro sign and U+3000 become 80 A1 A1. With several matches, each stretch must be copied from
  // its own byte offset, which differs from its offset in the decoded text.
  struct Case {
    const char* name;
    std::string search, with;
    bool regex;
    std::string before, after;
    uint32_t count;
  } cases[] = {
      {"twin forms around the match", "foo", "bar", false, kForms + "foo" + kForms,
       kForms + "bar" + kForms, 1},
      {"four-byte sequences between matches", "foo", "bar", false,
       "foo" + kFour + kNi + "foo" + kForms + "foo\n" + kFour,
       "bar" + kFour + kNi + "bar" + kForms + "bar\n" + kFour, 3},
      {"the replacement is encoded", "foo", "\xE2\x82\xAC\xE3\x80\x80", false,
       kForms + "foo" + kFour, kForms + "\x80\xA1\xA1" + kFour, 1},
      {"a group is copied in", "f(o+)", "[$1]", true, kFour + kNi + "foo" + kForms,
       kFour + kNi + "[oo]" + kForms, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string folder = "gbk" + std::to_string(i++);
    auto r = replace(folder, {{"f.txt", c.before}}, c.search, c.with, opts(c.regex));
    EXPECT_EQ(hex(slurp(path(folder + "/f.txt"))), hex(c.after)) << c.name;
    EXPECT_EQ(r.files_changed, 1u) << c.name;
    EXPECT_EQ(r.replacements, c.count) << c.name;
  }
}

TEST_P(Replace, AReplacementGbkCannotHoldChangesNoFileAndNamesTheFile) {
  // An emoji, and the U+0080 of the file itself through $0: neither has a GBK form.
  const std::string gbk_bytes =
      "x\x81\x30\x81\x30"
      "foo\n";
  // The first pattern matches in both files. The second needs a character before "foo", so it
  // matches in the GBK file alone.
  struct Case {
    std::string search, with;
    bool regex;
  } cases[] = {
      {"foo", "\xF0\x9F\x98\x80", false},
      {"(?s).foo", "[$0]", true},
  };
  std::filesystem::create_directories(path("refuse"));
  for (const Case& c : cases) {
    // Both files are written anew for each case, so neither case depends on the one before.
    put("refuse/a-utf8.txt", "foo\n");
    put("refuse/b-gbk.txt", gbk_bytes);
    // a-utf8.txt could take the emoji, yet it must stay "foo\n": one file's refusal cancels the
    // whole replace, so no file may be written before every replacement is known to encode.
    auto r = replace_in_files(path("refuse"), c.search, c.with, opts(c.regex));
    ASSERT_FALSE(r) << c.with;
    EXPECT_EQ(r.error(), "替换后的内容包含 GBK 无法表示的字符，替换已取消（请改用 UTF-8 编码）: " +
                             path("refuse/b-gbk.txt"));
    EXPECT_EQ(slurp(path("refuse/a-utf8.txt")), "foo\n") << c.with;
    EXPECT_EQ(slurp(path("refuse/b-gbk.txt")), gbk_bytes) << c.with;
  }
}

TEST_P(Replace, RefusesFilesItWouldDamage) {
  // Each file holds a "foo" but cannot be decoded without loss: UTF-16 with its mark, a UTF-8 mark
  // followed by the invalid byte FF, and GBK with 81 20, whose second byte is out of range. The
  // length 10 keeps the NULs of the first.
  const std::pair<std::string, std::string> files[] = {
      {"utf16.txt", std::string("\xFF\xFE"
                                "f\0o\0o\0\n\0",
                                10)},
      {"bad-bom.txt",
       "\xEF\xBB\xBF"
       "foo \xFF here\n"},
      {"bad-gbk.txt",
       gbk("\xE4\xB8\xAD\xE6\x96\x87") + " foo \x81\x20 " + gbk("\xE4\xB8\xAD") + "\n"},
  };
  // The helper expects success, so such files are skipped silently and do not fail the command.
  auto r = replace("damage", {files[0], files[1], files[2]}, "foo", "bar", opts(false));
  EXPECT_EQ(r.files_changed, 0u);
  EXPECT_EQ(r.replacements, 0u);
  for (const auto& [name, bytes] : files) EXPECT_EQ(slurp(path("damage/" + name)), bytes) << name;
}

TEST_P(Replace, NamesWithSpacesAndLineBreaks) {
  // "a.txt" is a decoy: if the trailing space of "a.txt " were trimmed, the wrong file would be
  // opened. The name with a line break would fall apart in a list read line by line.
  auto r = replace("names", {{"a.txt ", "foo"}, {"b\nc.txt", "foo"}, {"a.txt", "none"}}, "foo",
                   "bar", opts(false));
  EXPECT_EQ(r.files_changed, 2u);
  EXPECT_EQ(slurp(path("names/a.txt ")), "bar");
  EXPECT_EQ(slurp(path("names/b\nc.txt")), "bar");
  EXPECT_EQ(slurp(path("names/a.txt")), "none");
}

TEST_P(Replace, Refusals) {
  put("f.txt", "foo");
  EXPECT_EQ(replace_in_files(dir_, "", "x", opts(false)).error(), "搜索内容不能为空");
  EXPECT_EQ(replace_in_files(path("missing"), "foo", "x", opts(false)).error(),
            "搜索根目录不存在或不是目录: " + path("missing"));
  // Refused before rg is asked, whether or not it is there.
  EXPECT_EQ(replace_in_files(dir_, "(?=foo)", "x", opts(true)).error().rfind("正则表达式无效: ", 0),
            0u);
  // A pattern that backtracks without end leaves the file alone instead of hanging.
  put("f.txt", "aa\n" + std::string(30'000, 'a') + "b");
  // The first line "aa" gives rg, which matches line by line, a reason to list the file. Over the
  // whole text the pattern has no match, as the text ends in "b", and the long run of "a" makes
  // finding that out explode.
  auto r = replace_in_files(dir_, "(a+)+$", "x", opts(true));
  EXPECT_EQ(r->files_changed, 0u);
  // 3 + 30,000 + 1 bytes, the size as written.
  EXPECT_EQ(slurp(path("f.txt")).size(), 30'004u);
}

// Names the two runs of each test "rg" and "builtin", so a failure shows which way of choosing
// files it came from.
INSTANTIATE_TEST_SUITE_P(Engines, Replace, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "rg" : "builtin"; });

}  // namespace

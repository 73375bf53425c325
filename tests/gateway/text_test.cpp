// The text routines around the gateway's tool and the console tools, as tables of cases.
#include <gtest/gtest.h>

#include "gateway/gateway.h"
#include "platform/system_ops.h"

using namespace velmaro;
using namespace velmaro::gateway;

namespace {

// Joins n copies of piece; n = 0 gives an empty string. The count is in pieces, not bytes: 600
// copies of "中" are 600 characters but 1800 bytes of UTF-8, which lets the truncation cases tell
// the two apart.
std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

// Marks go first, then white space at both ends. The first row loses two marks, then the space and
// the line end. In the third row the space stands before the mark, so only the space goes.
TEST(GatewayText, CleanCliOutputDropsLeadingMarksAndUnicodeSpace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF 1.4.0\r\n", "1.4.0"},
      {"\u3000\u00A0 v2 \u2028", "v2"},
      {" \xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // a mark after white space is not leading
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_cli_output(c.in), c.out) << c.in;
}

TEST(GatewayText, StatusFlagsReadKeyColonValueLines) {
  struct Case {
    const char* line;
    // Picks the one pair of keys the line is tried against. Under the other pair "running: 2"
    // would be Absent instead of No, because its key would not match.
    bool running_keys;
    Flag want;
  } cases[] = {
      {"Installed: YES", false, Flag::Yes},
      {"运行中：否", true, Flag::No},                // full-width colon
      {"running", true, Flag::Absent},               // no colon
      {"installed: true: extra", false, Flag::Yes},  // the value stops at the second colon
      {"已安装：是", false, Flag::Yes},
      {"INSTALLED:  on ", false, Flag::Yes},
      {"installed:", false, Flag::No},  // empty value
      {"running: 2", true, Flag::No},
      {"status: installed: yes", false, Flag::Absent},  // the key must begin the line
      {"ＩＮＳＴＡＬＬＥＤ: y", false, Flag::Absent},   // lower-casing does not fold widths
      {"Running：Y", true, Flag::Yes},
  };
  // Absent means that no key with a colon begins the line. Once the key is found the answer is Yes
  // or No, and a value that is not a known yes, such as "2" or an empty one, gives No.
  for (const auto& c : cases) {
    Flag got = c.running_keys ? parse_status_flag(c.line, "运行中", "running")
                              : parse_status_flag(c.line, "已安装", "installed");
    EXPECT_EQ(got, c.want) << c.line;
  }
  // Full Unicode lower-casing of keys and lines alike.
  EXPECT_EQ(parse_status_flag("ÄRGER: ja", "ärger", "x"), Flag::No);
  EXPECT_EQ(parse_status_flag("ΣΟΦΙΑ: yes", "σοφια", "x"), Flag::Yes);
}

TEST(GatewayText, TruncationCountsCharactersNotBytes) {
  // The text is 1800 bytes long, so a cut at byte 500 would fall inside a character (166 * 3 =
  // 498).
  std::string zh600 = repeat("中", 600);
  EXPECT_EQ(truncate_for_log(zh600), repeat("中", 500) + "...(truncated)");
  EXPECT_EQ(truncate_for_log(repeat("中", 500)), repeat("中", 500));
  // The limit is inclusive: 500 characters pass unchanged, while 501 are cut to 500 and gain the
  // 14-character suffix, so the result (514) is longer than the input.
  EXPECT_EQ(truncate_for_log(repeat("a", 501)), repeat("a", 500) + "...(truncated)");
  EXPECT_EQ(truncate_for_log(""), "");
}

TEST(GatewayText, ArgumentListsAreRenderedQuotedAndEscaped) {
  EXPECT_EQ(render_args({"status", "--json"}), R"(["status", "--json"])");
  // The line feed in the argument must come out as a backslash and an n, which keeps the rendered
  // list on one line.
  EXPECT_EQ(render_args({"a\"b\\c\nd"}), R"(["a\"b\\c\nd"])");
  EXPECT_EQ(render_args({}), "[]");
}

TEST(GatewayText, ConsoleOutputIsDecodedByItsShape) {
  using platform::decode_console_output;
  struct Case {
    // Inputs holding zero bytes are built with an explicit length, since a string made from a
    // plain literal ends at its first zero. In the 17-byte row the pairs after "abcde" are fg, hi
    // and jk; with the low byte first, 0x66 0x67 becomes U+6766, and the final l has no partner.
    std::string bytes, text;
  } cases[] = {
      {std::string("\xFF\xFE\x41\x00\x42", 5), "A"},  // an odd last byte is dropped
      // 17 bytes, five of them zero: UTF-16 without a mark (the odd last byte dropped).
      {std::string("a\0b\0c\0d\0e\0fghijkl", 17), "abcde\u6766\u6968\u6b6a"},
      // 16 bytes of UTF-16 are too few for the guess: read as UTF-8.
      {std::string("a\0b\0c\0d\0e\0f\0g\0h\0", 16), std::string("a\0b\0c\0d\0e\0f\0g\0h\0", 16)},
      {std::string("\xFF\xFE\x00\xD8\x41\x00", 6), "\uFFFDA"},  // an unpaired surrogate
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \uFFFD"},
      {std::string("\xFF\xFE"
                   "\\\0T\0e\0m\0p\0\\\0",
                   14),
       "\\Temp\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_console_output(c.bytes), c.text);
}

TEST(GatewayText, TasklistCsvGivesTheSecondFieldOfEachLine) {
  using platform::parse_tasklist_pids;
  EXPECT_EQ(
      parse_tasklist_pids("\"gateway-installer.exe\",\"4242\",\"Console\",\"1\",\"10,000 K\"\r\n"),
      std::vector<uint32_t>{4242});
  // The notice has no second field, so it yields no process id and no error.
  EXPECT_EQ(
      parse_tasklist_pids("INFO: No tasks are running which match the specified criteria.\r\n"),
      std::vector<uint32_t>{});
  // A plus sign is accepted, but a space inside the quotes (" 8") or a letter drops the line.
  // 4294967296 is 2^32, one more than uint32_t holds, so it is dropped instead of wrapping to 0.
  // The last line counts without a line end.
  EXPECT_EQ(parse_tasklist_pids(
                "\"a\", \"+7\" \n\"e\",\" 8\"\n\"b\",\"x1\"\n\"c\",\"4294967296\"\n\"d\",\"9\""),
            (std::vector<uint32_t>{7, 9}));
}

// The first JSON line with a known key decides alone: in the last row the second object is ignored
// and the missing "installed" reads as false. A string "yes" is not true either. An object with
// neither key, or a broken one, leaves the report to the text reader.
TEST(GatewayText, StatusReportsAreReadAsJsonLinesElseAsText) {
  struct Case {
    std::string report;
    bool ok, installed, running;
  } cases[] = {
      {"Quorvel gateway 1.4\n{\"installed\":true,\"running\":false}", true, true, false},
      {"{\"installed\":\"yes\",\"running\":true}", true, false, true},
      {"{\"ok\":true}\ninstalled: yes\nrunning: no", true, true, false},
      {"{broken\n已安装：是\n运行中：是\n运行中：否", true, true, false},  // the last line wins
      {"{\"running\":true}\n{\"installed\":true,\"running\":true}", true, false, true},
  };
  for (const auto& c : cases) {
    auto r = parse_status_report(c.report);
    // Has to be an ASSERT, because the lines below read through r, which holds no report after a
    // failure.
    ASSERT_EQ(r.ok(), c.ok) << c.report;
    EXPECT_EQ(r->installed, c.installed) << c.report;
    EXPECT_EQ(r->running, c.running) << c.report;
  }
  // Text with only one of the two flags is not enough; the error then quotes the report.
  auto unrecognised = parse_status_report("已安装：是");
  ASSERT_FALSE(unrecognised.ok());
  EXPECT_EQ(unrecognised.error(),
            "gateway status output unrecognised (neither JSON nor known text): 已安装：是");
}

TEST(GatewayText, WindowsAppsPathsAreFoundInAnyCaseAndSeparator) {
  EXPECT_TRUE(is_windowsapps_path("C:\\Program Files\\windowsapps\\Quorvel\\app.exe"));
  EXPECT_TRUE(is_windowsapps_path("/opt/WindowsApps/app"));
  // The folder name has to match as a whole path component, not as a prefix.
  EXPECT_FALSE(is_windowsapps_path("/opt/WindowsAppsX/app"));
}

// Pieces are trimmed and read as signed 64-bit numbers; a missing or unreadable piece counts as 0.
// So "v2.0.0" compares as 0.0.0 and comes before 1.0.0, and a number too large for the type equals
// 0.
TEST(GatewayText, CompareVersionsPieceByPiece) {
  struct Case {
    const char *a, *b;
    std::strong_ordering want;
  } cases[] = {
      {"1.2.10", "1.2.9", std::strong_ordering::greater},
      {"1.2", "1.2.0", std::strong_ordering::equal},
      {"1.2.3-beta", "1.2.0", std::strong_ordering::equal},  // a piece with letters counts as 0
      {"v2.0.0", "1.0.0", std::strong_ordering::less},
      {"1..2", "1.0.2", std::strong_ordering::equal},
      {" 1 . 2 ", "1.2", std::strong_ordering::equal},
      {"+1.2", "1.2", std::strong_ordering::equal},
      {"-1", "0", std::strong_ordering::less},
      {"+", "0", std::strong_ordering::equal},  // a lone sign
      {"+-1", "0", std::strong_ordering::equal},
      {"99999999999999999999", "0", std::strong_ordering::equal},  // out of range
      {"9223372036854775807", "9223372036854775806", std::strong_ordering::greater},
      {"", "0.0.1", std::strong_ordering::less},
      {"", "0", std::strong_ordering::equal},
      {"1.0.0.1", "1", std::strong_ordering::greater},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // The other way round gives the opposite answer.
    EXPECT_EQ(compare_versions(c.b, c.a), 0 <=> (compare_versions(c.a, c.b) <=> 0))
        << c.b << " vs " << c.a;
  }
}

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/text.h"

using namespace velmaro;

TEST(Text, LossyUtf8ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE4\xB8", r},  // truncated sequence: one replacement
      {"\xE4\xB8"
       "a",
       r + "a"},
      {"\xED\xA0\x80", r + r + r},  // surrogates are invalid byte by byte
      {"\xC0\xAF", r + r},          // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Text, UnicodeUpperAndOsErrors) {
  EXPECT_EQ(unicode_upper("warn"), "WARN");
  EXPECT_EQ(unicode_upper("stra\xC3\x9F"
                          "e"),
            "STRASSE");
  EXPECT_EQ(unicode_upper("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
  EXPECT_EQ(unicode_upper("\xE4\xBF\xA1\xE6\x81\xAF"), "\xE4\xBF\xA1\xE6\x81\xAF");
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(Text, UnicodeLowerUsesTheFullMapping) {
  const std::pair<std::string, std::string> cases[] = {
      {"Build", "build"},
      {"\xC4\xB0"
       "a",
       "i\xCC\x87"
       "a"},                                     // İ → i + combining dot above
      {"\xE1\xBA\x9E", "\xC3\x9F"},              // capital sharp s
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ → σα (no final-sigma guess mid-word)
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},          // no case
      {"A\xFF", "a\xEF\xBF\xBD"},                // invalid byte → U+FFFD
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unicode_lower(in), out) << in;
}

TEST(Text, UnicodeTrimTakesEveryWhiteSpaceAtTheEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  hi \n", "hi"},
      {"\xE3\x80\x80\xC2\xA0hi\xE2\x80\xA8\xC2\x85", "hi"},  // U+3000, U+00A0 … U+2028, U+0085
      {"a \xE3\x80\x80 b", "a \xE3\x80\x80 b"},              // inside stays
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // zero width space is no blank
      {" \t\v\f\r ", ""},
      {" \xFF ", "\xFF"},  // invalid bytes stop the trim, nothing is dropped
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unicode_trim(in), out) << in;
}

// One quoting for the declaration answers (JSON, checked against the JSON library) and for the
// argument lists in the gateway's messages; they part only over the control characters.
TEST(Text, QuotedTextInBothStyles) {
  struct Case {
    std::string in, json, message;
  } cases[] = {
      {"plain 中é", "\"plain 中é\"", "\"plain 中é\""},
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")", R"("\n\r\t")"},
      {std::string("x\0y", 3), R"("x\u0000y")", R"("x\0y")"},
      {"\x01", R"("\u0001")", R"("\u{1}")"},
      {"\b\f", R"("\b\f")", R"("\u{8}\u{c}")"},
      {"\x1f", R"("\u001f")", R"("\u{1f}")"},
      {"\x7f", "\"\x7f\"", R"("\u{7f}")"},
  };
  for (const Case& c : cases) {
    std::string json, message;
    append_quoted(json, c.in);
    append_quoted(message, c.in, QuoteStyle::Message);
    EXPECT_EQ(json, c.json) << c.in;
    EXPECT_EQ(json, nlohmann::json(c.in).dump()) << c.in;
    EXPECT_EQ(message, c.message) << c.in;
  }
}

TEST(Base64, RoundTripsAndRefusesGarbage) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xFF\x00\x10", 3), "/wAQ"}};
  for (const auto& [raw, encoded] : cases) {
    EXPECT_EQ(base64_encode(raw), encoded);
    auto back = base64_decode(encoded);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), raw);
  }
  EXPECT_FALSE(base64_decode("Zm9"));
  EXPECT_FALSE(base64_decode("Z=9v"));
  EXPECT_FALSE(base64_decode("Zm9*"));

  // Longer input goes two groups at a time; pieces encode as their concatenation would.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base64_encode(all.substr(0, 20)), "AAECAwQFBgcICQoLDA0ODxAREhM=");
  EXPECT_EQ(base64_encode(all.substr(200)),
            "yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5ufo6err7O3u7/Dx8vP09fb3+Pn6+/z9/v8=");
  for (size_t n = 0; n <= 40; ++n) {
    std::string raw = all.substr(256 - n);
    std::string whole = base64_encode(raw);
    auto back = base64_decode(whole);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(std::string(back->begin(), back->end()), raw) << n;
    for (size_t cut : {size_t{0}, size_t{1}, n / 3, n / 2 + 1}) {
      cut = std::min(cut, n);
      std::string_view v = raw;
      std::string_view pieces[] = {v.substr(0, cut), "", v.substr(cut, 1),
                                   v.substr(cut + (cut < n))};
      EXPECT_EQ(base64_encode(pieces), whole) << n << " cut at " << cut;
    }
  }
}

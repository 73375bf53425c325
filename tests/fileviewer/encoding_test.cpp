/*
 * Feeds short byte strings to the text decoders, the encoders and the binary check, and compares
 * what comes back with tables of expected results. Decoded text is turned into a list of code
 * points first, so an expectation reads as numbers, and a failure prints the input as hex bytes.
 * GBK decoding is also run beside Node's decoder: the inputs go out as hex lines to one child
 * process and the answers are read back in the same order. The tests share no state beyond the
 * small helpers at the top, so they can run in any order.
 */
#include "fileviewer/encoding.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/process.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

// Takes ints because 0x80 and above would be a narrowing error in a braced list where char is
// signed. Zero bytes are kept, since the string grows one character at a time.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// The casts to unsigned char matter where char is signed: 0xC4 would be negative there, and its
// shifted value would index before the digits.
std::string hex_bytes(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// The code points of UTF-8 text in lower-case hex, space-separated (the oracle's form).
std::string code_points(std::string_view utf8) {
  // The lead byte alone decides the length and nothing is checked, so the argument has to be
  // well-formed UTF-8, such as a decoder's output. E4 BD A0 gives 4 << 12 | 3D << 6 | 20, which is
  // 4f60.
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    char32_t cp;
    size_t n;
    if (b(0) < 0x80) {
      cp = b(0), n = 1;
    } else if (b(0) < 0xE0) {
      cp = (b(0) & 0x1F) << 6 | (b(1) & 0x3F), n = 2;
    } else if (b(0) < 0xF0) {
      cp = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F), n = 3;
    } else {
      cp = (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F), n = 4;
    }
    if (!out.empty()) out += ' ';
    std::ostringstream h;
    // The cast hands the stream a plain integer; C++20 has no char32_t output for narrow streams.
    // Nothing is padded, so U+0080 comes out as "80".
    h << std::hex << static_cast<uint32_t>(cp);
    out += h.str();
    i += n;
  }
  return out;
}

// Writes a gb18030 pointer as digits of base 10, 126 and 10 below the first byte, each added to
// the lowest value its position allows. Pointer 7457 splits into 0, 5, 115 and 7, hence 81 35 F4
// 37.
std::string four_bytes(uint32_t pointer) {
  int b4 = pointer % 10, b3 = (pointer / 10) % 126, b2 = (pointer / 1260) % 10,
      b1 = pointer / 12600;
  return bytes({0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4});
}

}  // namespace

TEST(Utf8, LossyDecodingReplacesEachMaximalIllFormedPart) {
  struct Case {
    std::string in;
    std::string want;  // code points
    // Also the number of U+FFFD expected in `want`, as no input here contains that character
    // itself.
    size_t errors;
  };
  // A prefix that could still have become a character counts once, however long: F0 9F 98 before
  // 41 is one error. In E0 80 80 the second byte can't follow E0, so the lead is replaced alone
  // and each 80 after it is a stray of its own: three errors.
  const Case cases[] = {
      {"", "", 0},
      {"a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80", "61 e9 4f60 1f600", 0},
      {bytes({0x80}), "fffd", 1},
      {bytes({0xC0, 0xAF}), "fffd fffd", 2},                        // overlong lead
      {bytes({0xE0, 0x80, 0x80}), "fffd fffd fffd", 3},             // overlong three-byte
      {bytes({0xED, 0xA0, 0x80}), "fffd fffd fffd", 3},             // a surrogate
      {bytes({0xF4, 0x90, 0x80, 0x80}), "fffd fffd fffd fffd", 4},  // past U+10FFFF
      {bytes({0xF0, 0x9F, 0x98, 0x41}), "fffd 41", 1},              // one for the valid prefix
      {bytes({0xE4, 0xBD, 0x41, 0xE4}), "fffd 41 fffd", 2},         // …and one at the end
      {bytes({0xF5, 0xFF}), "fffd fffd", 2},
      {bytes({0xE4, 0xBD}), "fffd", 1},  // three-byte cut short
      {bytes({0xC3}), "fffd", 1},
      {bytes({0xEF, 0xBF, 0xBF}), "ffff", 0},
      {bytes({0xEE, 0x80, 0xC0}), "fffd fffd", 2},  // bad third byte
      {bytes({0xE1, 0x41, 0x80}), "fffd 41 fffd", 2},
  };
  for (const Case& c : cases) {
    Decoded d = decode(c.in, Encoding::Utf8);
    EXPECT_EQ(code_points(d.text), c.want) << hex_bytes(c.in);
    EXPECT_EQ(d.errors, c.errors) << hex_bytes(c.in);
    EXPECT_EQ(d.had_errors, c.errors > 0);
    // The validity check and the decoder have to agree on each input, or a text could pass as
    // valid and still lose characters in decoding.
    EXPECT_EQ(is_valid_utf8(c.in), c.errors == 0) << hex_bytes(c.in);
  }
}

// The answer is the number of bytes at the end that more input could complete, so 0 stands both
// for a finished text and for a malformed end. F0 9F 98 gives 3, while E0 80 gives 0 because no
// third byte would make it valid.
TEST(Utf8, IncompleteTailIsOnlyAValidPrefixCutByTheEnd) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xE4\xBD\xA0", 0},  // complete
      {"a\xE4", 1},
      {"a\xE4\xBD", 2},
      {"a\xF0\x9F\x98", 3},
      {"a\xF0\x9F", 2},
      {bytes({0x61, 0xE0, 0x80}), 0},  // malformed, not cut: E0 needs A0..BF next
      {bytes({0x61, 0xED, 0xA0}), 0},  // would be a surrogate
      {bytes({0x61, 0xBD}), 0},        // a lone continuation byte
      {bytes({0x61, 0xF8}), 0},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(incomplete_utf8_tail(in), want) << hex_bytes(in);
}

TEST(Utf16, DecodesPairsAndReplacesWhatIsBroken) {
  struct Case {
    std::string in;
    Encoding enc;
    std::string want;
  };
  // A pair is 10000 + (lead - D800) * 400 + (trail - DC00) in hex: D83D DE00 gives 1f600. A lead
  // without its trail is replaced alone and the unit after it is decoded afresh, which is why 41
  // survives.
  const Case cases[] = {
      {bytes({0x60, 0x4F, 0x7D, 0x59}), Encoding::Utf16Le, "4f60 597d"},
      {bytes({0x4F, 0x60, 0x59, 0x7D}), Encoding::Utf16Be, "4f60 597d"},
      {bytes({0x3D, 0xD8, 0x00, 0xDE}), Encoding::Utf16Le, "1f600"},
      {bytes({0x3D, 0xD8, 0x41, 0x00}), Encoding::Utf16Le, "fffd 41"},  // lead without trail
      {bytes({0x00, 0xDE, 0x41, 0x00}), Encoding::Utf16Le, "fffd 41"},  // lone trail
      {bytes({0x41, 0x00, 0x42}), Encoding::Utf16Le, "41 fffd"},        // odd byte at the end
      {bytes({0x3D, 0xD8}), Encoding::Utf16Le, "fffd"},                 // lead at the end
  };
  for (const Case& c : cases) EXPECT_EQ(code_points(decode(c.in, c.enc).text), c.want);
}

TEST(Gbk, EdgeCasesOfTheStandardsDecoder) {
  struct Case {
    std::string in;
    std::string want;
  };
  // When a four-byte form fails at its third or fourth byte, only the first byte is replaced and
  // the rest is read again: 81 30 81 20 becomes fffd, the digit 30, then 81 20 as fffd 20. Input
  // that ends inside a sequence gives a single fffd for all its bytes.
  const Case cases[] = {
      {bytes({0x80}), "20ac"},
      {bytes({0xA2, 0xE3}), "20ac"},
      {bytes({0xA3, 0xA0}), "3000"},
      {bytes({0xA1, 0xA1}), "3000"},
      {bytes({0xFF}), "fffd"},
      {bytes({0xC4, 0xE3, 0xBA, 0xC3}), "4f60 597d"},
      {bytes({0x81, 0x20}), "fffd 20"},  // an ASCII trail byte is kept
      {bytes({0x81, 0x7F}), "fffd 7f"},
      {bytes({0x81, 0xFF}), "fffd"},  // a non-ASCII invalid trail goes with the lead
      {bytes({0xA6, 0xD9}), "fe10"},  // the 2022 mappings
      {bytes({0xFE, 0x59}), "9fb4"},
      {bytes({0xFE, 0x51}), "e816"},
      {bytes({0x81, 0x30, 0x81, 0x30}), "80"},
      {bytes({0x81, 0x35, 0xF4, 0x37}), "e7c7"},  // pointer 7457, the standard's exception
      {bytes({0x84, 0x31, 0xA4, 0x39}), "ffff"},  // pointer 39419, the last BMP one
      {bytes({0x84, 0x31, 0xA5, 0x30}), "fffd"},  // pointer 39420 maps to nothing
      {bytes({0x90, 0x30, 0x81, 0x30}), "10000"},
      {bytes({0xE3, 0x32, 0x9A, 0x35}), "10ffff"},
      {bytes({0xE3, 0x32, 0x9A, 0x36}), "fffd"},
      {bytes({0x81, 0x30, 0x81, 0x20}), "fffd 30 fffd 20"},  // third byte fine, fourth not
      {bytes({0x81, 0x30, 0x20}), "fffd 30 20"},             // third byte not a lead
      {bytes({0x81}), "fffd"},                               // end of input inside a sequence
      {bytes({0x81, 0x30}), "fffd"},
      {bytes({0x81, 0x30, 0x81}), "fffd"},
      {bytes({0x41, 0xC4}), "41 fffd"},
  };
  for (const Case& c : cases) {
    Decoded d = decode(c.in, Encoding::Gbk);
    EXPECT_EQ(code_points(d.text), c.want) << hex_bytes(c.in);
  }
  // C4 with nothing after it is a pair cut by the end. In C4 41 the 41 is a valid trail byte, so
  // the input ends on a whole character.
  EXPECT_TRUE(decode(bytes({0x41, 0xC4}), Encoding::Gbk).incomplete_end);
  EXPECT_FALSE(decode(bytes({0xC4, 0x41}), Encoding::Gbk).incomplete_end);
}

// Every two-byte combination (valid or not), every four-byte BMP pointer and the edge cases,
// decoded by us and by Node's TextDecoder, which follows the Encoding Standard.
TEST(Gbk, MatchesTheNodeOracle) {
  auto node = platform::find_program("node");
  // An assertion, not a skip: a machine without node fails here instead of passing with the
  // comparison left out.
  ASSERT_TRUE(node) << "node is needed as the gb18030 oracle";
  std::vector<std::string> inputs;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0; trail <= 0xFF; ++trail) inputs.push_back(bytes({lead, trail}));
  // Runs ten pointers past 39419, the last one in the BMP, so the start of the unmapped gap is
  // compared too.
  for (uint32_t p = 0; p < 39420 + 10; ++p) inputs.push_back(four_bytes(p));
  // Both ends of the range above the BMP: 189000 is U+10000 and 1237575 is U+10FFFF. The neighbour
  // of each is there to catch a bound that is off by one.
  for (uint32_t p : {189000u, 189001u, 1237575u, 1237576u}) inputs.push_back(four_bytes(p));
  for (int b = 0; b <= 0xFF; ++b) inputs.push_back(bytes({b}));
  // Each value in the third place, then in the fourth, after a prefix that is valid so far. This
  // reaches the paths where bytes already consumed have to be read again.
  for (int b = 0; b <= 0xFF; ++b) inputs.push_back(bytes({0x81, 0x30, b}));
  for (int b = 0; b <= 0xFF; ++b) inputs.push_back(bytes({0x81, 0x30, 0x81, b}));

  std::string stdin_text;
  // Hex keeps the lines apart, since the raw inputs include the newline byte 0A. One process
  // answers them all; starting one for each of the tens of thousands of inputs would be far too
  // slow.
  for (const auto& in : inputs) stdin_text += hex_bytes(in) + "\n";
  platform::RunOptions opts;
  opts.spawn.argv = {*node, VELMARO_SOURCE_DIR "/tests/fileviewer/gb18030_oracle.mjs"};
  opts.input = stdin_text;
  auto run = platform::run(opts);
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status.success()) << run->err;

  std::istringstream lines(run->out);
  std::string want;
  size_t mismatches = 0;
  for (const auto& in : inputs) {
    // Answers are matched to inputs by position alone, so a missing line has to end the test.
    ASSERT_TRUE(std::getline(lines, want));
    std::string got = code_points(decode(in, Encoding::Gbk).text);
    // The count goes up only when the texts differ, as the right side of && is not evaluated
    // otherwise. The first 20 differences are printed and the later ones only counted, which keeps
    // a broken table from flooding the log.
    if (got != want && ++mismatches <= 20)
      ADD_FAILURE() << hex_bytes(in) << ": ours " << got << ", oracle " << want;
  }
  EXPECT_EQ(mismatches, 0u);
}

// The byte-vector form (a scheme answer's body) gives what `decode` gives, after what the buffer
// held, also for text longer than the decoders' staging buffer and with long ASCII runs.
TEST(DecodeInto, AppendsWhatDecodeGives) {
  std::string long_gbk, long_utf16;
  for (int i = 0; i < 4000; ++i) long_gbk += bytes({0xC4, 0xE3, 0x41, 0x80});
  // FF is an error in the middle and the final 81 a lead cut by the end, so both status fields
  // have something to report after the long ASCII run.
  long_gbk += std::string(40000, 'a') + bytes({0xFF, 0x81});
  // Six bytes of input become seven of UTF-8 (three for U+4F60, four for U+1F600), 63,000 in all.
  // The tail added next is a lone trail unit and an odd byte.
  for (int i = 0; i < 9000; ++i) long_utf16 += bytes({0x60, 0x4F, 0x3D, 0xD8, 0x00, 0xDE});
  long_utf16 += bytes({0x00, 0xDE, 0x41});
  struct Case {
    std::string in;
    Encoding enc;
  };
  const Case cases[] = {
      {long_gbk, Encoding::Gbk},
      {long_utf16, Encoding::Utf16Le},
      {bytes({0x4F, 0x60, 0xD8, 0x3D}), Encoding::Utf16Be},
      {"ok " + bytes({0xE4, 0xBD, 0xA0, 0xC0, 0xE4, 0xBD}), Encoding::Utf8},
      {"", Encoding::Gbk},
  };
  for (const Case& c : cases) {
    Decoded want = decode(c.in, c.enc);
    // Starts non-empty so that a decoder which clears or overwrites the buffer is caught.
    std::vector<uint8_t> out = {'>', ' '};
    DecodeStatus st = decode_into(c.in, c.enc, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "> " + want.text)
        << hex_bytes(c.in.substr(0, 8));
    EXPECT_EQ(st.errors, want.errors);
    EXPECT_EQ(st.incomplete_end, want.incomplete_end);
  }
}

TEST(Gbk, EncoderWritesTheFirstPointerAndRoundTripsTheWholeTable) {
  size_t checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      Decoded d = decode(bytes({lead, trail}), Encoding::Gbk);
      // Pairs the table doesn't map have no text to encode, so they are left out of the round
      // trip.
      if (d.had_errors) continue;
      auto enc = encode_gbk(d.text);
      ASSERT_TRUE(enc) << std::hex << lead << " " << trail;
      // Compares the text, not the bytes: two pairs can decode to one character. A2 E3 decodes to
      // U+20AC, which the encoder writes as 80, and only the character has to come back.
      EXPECT_EQ(decode(*enc, Encoding::Gbk).text, d.text) << std::hex << lead << " " << trail;
      ++checked;
    }
  // Without this floor, a decoder that reported an error for each pair would skip the whole loop
  // and pass.
  EXPECT_GT(checked, 21000u);

  struct Case {
    std::string text;
    std::string want;  // hex; empty = refused
  };
  const Case cases[] = {
      {"abc", "616263"},        {"你好", "C4E3BAC3"},
      {"\xE2\x82\xAC", "80"},    // U+20AC, also the decoding of A2E3
      {"\xE3\x80\x80", "A1A1"},  // U+3000, also the decoding of A3A0
      {"\xEF\xB8\x90", "A6D9"},  // U+FE10
      {"\xC2\x80", ""},          // U+0080 has only a four-byte form
      {"\xEE\x97\xA5", ""},      // U+E5E5
      {"\xF0\x9F\x98\x80", ""},  // an emoji
      {"\xEE\x9F\x87", ""},      // U+E7C7: four-byte only
  };
  for (const Case& c : cases) {
    auto enc = encode_gbk(c.text);
    if (c.want.empty()) {
      ASSERT_FALSE(enc) << c.text;
      EXPECT_EQ(enc.error(), kGbkRefusal);
    } else {
      ASSERT_TRUE(enc) << c.text;
      EXPECT_EQ(hex_bytes(*enc), c.want) << c.text;
    }
  }
}

TEST(DecodeText, LabelsAndCutRule) {
  struct Case {
    const char* name;
    std::string in;
    bool cut;
    std::string text;
    std::string_view label;
  };
  // A BOM settles the encoding even if bad bytes follow, so FF after it becomes U+FFFD. Without a
  // BOM, valid UTF-8 wins and GBK is the fallback. `cut` decides the case between: E4 BD at the
  // end is dropped as a divided character when cut, but makes the text GBK when not.
  const Case cases[] = {
      {"empty", "", false, "", kLabelUtf8},
      {"bom only", "\xEF\xBB\xBF", false, "", kLabelUtf8Bom},
      {"bom and text", "\xEF\xBB\xBFhi\xE4\xBD\xA0", false, "hi\xE4\xBD\xA0", kLabelUtf8Bom},
      {"two bom bytes are not a bom", "\xEF\xBB", false, "\xE9\x94\x98", kLabelGbk},
      {"plain utf-8", "x\xE4\xBD\xA0", false, "x\xE4\xBD\xA0", kLabelUtf8},
      {"cut utf-8 drops the divided char", "ab\xE4\xBD", true, "ab", kLabelUtf8},
      {"uncut, the same bytes are gbk", "ab\xE4\xBD", false, "ab\xE6\xB5\xA3", kLabelGbk},
      {"cut gbk keeps every byte", "\xC4\xE3\xBA", true, "\xE4\xBD\xA0\xEF\xBF\xBD", kLabelGbk},
      {"cut bom text drops the divided char", "\xEF\xBB\xBF\xFFok\xE4", true, "\xEF\xBF\xBDok",
       kLabelUtf8Bom},
      {"utf-16le bom is decoded but labelled gbk", "\xFF\xFE\x60\x4F\x7D\x59", false,
       "\xE4\xBD\xA0\xE5\xA5\xBD", kLabelGbk},
      {"utf-16be bom", "\xFE\xFF\x4F\x60", false, "\xE4\xBD\xA0", kLabelGbk},
  };
  for (const Case& c : cases) {
    DecodedText d = decode_text(c.in, c.cut);
    EXPECT_EQ(d.text, c.text) << c.name;
    EXPECT_EQ(d.label, c.label) << c.name;
    DecodedText reused = decode_text(std::string(c.in), c.cut);  // the buffer-reusing form
    EXPECT_EQ(reused.text, c.text) << c.name;
    EXPECT_EQ(reused.label, c.label) << c.name;
  }
}

TEST(EncodeText, LabelsAreComparedExactly) {
  const std::string text = "A\xE4\xBD\xA0";  // "A你"
  EXPECT_EQ(*encode_text(text, "utf-8-bom"), "\xEF\xBB\xBF" + text);
  EXPECT_EQ(hex_bytes(*encode_text(text, "gbk")), "41C4E3");
  // Any other label, "GBK" in capitals included, leaves the text as it is, so an unknown label
  // writes UTF-8 and raises no error.
  for (auto label : {"utf-8", "", "GBK", "UTF-8-BOM", "latin1"})
    EXPECT_EQ(*encode_text(text, label), text) << label;
  // One character that GBK lacks refuses the whole text; nothing is replaced or partly written.
  auto emoji = encode_text("ok \xF0\x9F\x98\x80", "gbk");
  ASSERT_FALSE(emoji);
  EXPECT_EQ(emoji.error(), "内容包含 GBK 无法表示的字符，保存已取消（请改用 UTF-8 编码）");
  EXPECT_TRUE(encode_text("ok \xF0\x9F\x98\x80", "utf-8"));
}

TEST(LooksBinary, RulesInOrder) {
  auto repeat = [](std::string_view unit, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  // Ten thousand bytes in units of five. A head of 8192 is 1638 units and 2 bytes, ending on a
  // whole character; 8191 ends one byte into a pair, which must not count as malformed.
  std::string gbk_text = repeat("\xC4\xE3\xBA\xC3 ", 2000);  // 你好 in GBK
  struct Case {
    const char* name;
    std::string head;
    bool binary;
  };
  // The limits are exclusive: 10 control bytes in 100 pass and 11 don't; 3 replacements in 10
  // characters pass and 1 in 3 moves on to the GBK check. A NUL decides alone, being under 1% of
  // its case. Tab, CR, LF, FF and VT don't count as control, or the second case, with 5 in 15,
  // would fail.
  const Case cases[] = {
      {"empty", "", false},
      {"ascii text", "hello\tworld\r\n\f\v", false},
      {"one NUL", repeat("a", 100) + std::string(1, '\0'), true},
      {"exactly 10% control", repeat("\x01", 10) + repeat("a", 90), false},
      {"11% control", repeat("\x01", 11) + repeat("a", 89), true},
      {"utf-8 chinese", repeat("\xE4\xBD\xA0\xE5\xA5\xBD", 100), false},
      {"30% replacement goes no further", "abcdefg\xFF\xFF\xFF", false},
      {"a third replacement, malformed gbk", "ab\xFF", true},
      {"a third replacement, valid gbk", "ab\xC4\xE3", false},
      {"gbk chinese", gbk_text.substr(0, 8192), false},
      {"gbk chinese divided at the end", gbk_text.substr(0, 8191), false},
      {"high bytes that gbk refuses", repeat("\x81 \xFF", 50), true},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_binary(c.head), c.binary) << c.name;
}

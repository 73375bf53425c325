/*
 * Checks how command arguments are parsed from JSON, read by key and refused with exact messages.
 * The Args tests turn text into a Payload, wrap it with a command name in an Args, read keys
 * through typed getters and then look at ok() or error(). An Args keeps its first failure, so a
 * second failure from the same payload needs a fresh Args. The Payload tests go to the parser
 * underneath: keys repeated within an object, noted by JSON pointer, and the ceilings on nesting
 * and text size.
 */
#include "common/args.h"

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

// For text that must be valid. A refusal is recorded as a test failure along with the text, and
// the caller gets a default Payload, so no empty result is dereferenced.
Payload parse(const char* text) {
  auto p = Payload::parse(text);
  EXPECT_TRUE(p.has_value()) << text;
  return p ? std::move(*p) : Payload{};
}

// Builds the opening shared by the refusals, so a case spells out only what differs: prefix("w",
// "x") gives "invalid args `w` for command `x`: ".
std::string prefix(const char* key, const char* cmd) {
  return std::string("invalid args `") + key + "` for command `" + cmd + "`: ";
}

}  // namespace

TEST(Args, MissingKeyWrongTypeAndBytesPayloadTexts) {
  Payload empty = parse("{}");
  Args a("mkdir", empty);
  a.text("path");
  // Written out in full rather than through prefix(), so one expectation does not depend on that
  // helper.
  EXPECT_EQ(a.error(),
            "invalid args `path` for command `mkdir`: command mkdir missing required key path");

  Payload num = parse(R"({"path": 5})");
  Args b("mkdir", num);
  b.text("path");
  EXPECT_EQ(b.error(), prefix("path", "mkdir") + "invalid type: integer `5`, expected a string");

  // A bytes payload has no keys at all, so it gets its own message instead of the missing-key one.
  Payload raw = Payload::bytes();
  Args c("mkdir", raw);
  c.text("path");
  EXPECT_EQ(c.error(), prefix("path", "mkdir") +
                           "command mkdir expected a value for key path but the IPC call used a "
                           "bytes payload");
}

TEST(Args, IntegerKindsAreRangeCheckedAndRefuseFloats) {
  struct Case {
    const char* json;
    bool ok;
    const char* description;
  };
  // 0 and 65535 are the ends of u16 and pass; 70000 and -1 fall outside. 80.0 is refused although
  // its value is whole, because the way the number is written decides. An integer out of range is
  // an "invalid value", anything of another kind an "invalid type".
  const Case cases[] = {
      {R"({"cols": 0})", true, ""},
      {R"({"cols": 65535})", true, ""},
      {R"({"cols": 70000})", false, "invalid value: integer `70000`, expected u16"},
      {R"({"cols": -1})", false, "invalid value: integer `-1`, expected u16"},
      {R"({"cols": 1.5})", false, "invalid type: floating point `1.5`, expected u16"},
      {R"({"cols": 80.0})", false, "invalid type: floating point `80.0`, expected u16"},
      {R"({"cols": "80"})", false, "invalid type: string \"80\", expected u16"},
      {R"({"cols": null})", false, "invalid type: null, expected u16"},
  };
  for (const Case& c : cases) {
    Payload p = parse(c.json);
    // A new Args for each case, or the first refusal would spoil the cases after it.
    Args a("fv_pty_resize", p);
    a.u16("cols");
    EXPECT_EQ(a.ok(), c.ok) << c.json;
    if (!c.ok) {
      EXPECT_EQ(a.error(), prefix("cols", "fv_pty_resize") + c.description) << c.json;
    }
  }

  // `w` is the lowest i32 and `h` is one past the highest, 2147483647. The good read has to come
  // first, since reads after a failure come back empty.
  Payload i32 = parse(R"({"w": -2147483648, "h": 2147483648})");
  Args a("set_pet_window_bounds", i32);
  EXPECT_EQ(a.i32("w"), INT32_MIN);
  a.i32("h");
  EXPECT_EQ(a.error(), prefix("h", "set_pet_window_bounds") +
                           "invalid value: integer `2147483648`, expected i32");

  // 4294967295 is the top of u32 and has to survive unchanged; -3 lies below the range.
  Payload u32 = parse(R"({"limit": 4294967295, "skip": -3})");
  Args b("fv_git_log", u32);
  EXPECT_EQ(b.u32("limit"), 4294967295u);
  b.u32("skip");
  EXPECT_FALSE(b.ok());
}

TEST(Args, OptionalValuesAcceptNullAndAbsence) {
  Payload p = parse(R"({"file": null, "movetimeMs": null, "startPoint": "main"})");
  Args a("x", p);
  EXPECT_EQ(a.opt_text("file"), std::nullopt);
  EXPECT_EQ(a.opt_text("missing"), std::nullopt);
  EXPECT_EQ(a.opt_text("startPoint"), "main");
  EXPECT_EQ(a.opt_number("movetimeMs"), std::nullopt);
  EXPECT_TRUE(a.ok());

  // Optional forgives only null and absence: a value that is present must still have the right
  // type, so 1.5 is an error and not nullopt.
  Payload n = parse(R"({"movetimeMs": 1500, "bad": 1.5})");
  Args b("engine_chess_move", n);
  EXPECT_EQ(b.opt_number("movetimeMs"), 1500u);
  b.opt_number("bad");
  EXPECT_EQ(b.error(), prefix("bad", "engine_chess_move") +
                           "invalid type: floating point `1.5`, expected u64");
}

TEST(Args, FirstFailureWinsAndLaterReadsAreEmpty) {
  Payload p = parse(R"({"path": "/tmp/x", "content": "not bytes", "extra": 1})");
  Args a("save_file", p);
  EXPECT_EQ(a.text("path"), "/tmp/x");
  // A failed read returns an empty value instead of throwing, so the caller has to look at the
  // error before using what it read.
  EXPECT_TRUE(a.bytes("content").empty());
  EXPECT_EQ(a.text("path"), "");  // sticky: nothing more is read
  // The error still names `content`; reading `path` again neither cleared nor replaced it.
  EXPECT_EQ(a.error(), prefix("content", "save_file") +
                           "invalid type: string \"not bytes\", expected a sequence");
}

TEST(Args, ListsCheckEveryElement) {
  // One payload serves three Args. `files` fails on its second element, and `content` on 256, one
  // past the largest u8, after 0 and 255 were in range.
  Payload p = parse(R"({"files": ["a", 2], "content": [0, 255, 256], "ok": [1, 2]})");
  Args a("fv_git_stage", p);
  a.texts("files");
  EXPECT_EQ(a.error(),
            prefix("files", "fv_git_stage") + "invalid type: integer `2`, expected a string");
  Args b("save_file", p);
  b.bytes("content");
  EXPECT_EQ(b.error(),
            prefix("content", "save_file") + "invalid value: integer `256`, expected u8");
  Args c("save_file", p);
  EXPECT_EQ(c.bytes("ok"), (std::vector<uint8_t>{1, 2}));
}

TEST(Payload, NotesKeysGivenTwiceByLocation) {
  Payload p =
      parse(R"({"entries": [{"level": "a"}, {"level": "b", "level": "c"}], "x": 1, "x": 2})");
  ASSERT_EQ(p.duplicates.size(), 2u);
  // A note is found under the pointer of the object that holds the repeated key, not of the key
  // itself: /entries/1 is the second array element and the empty pointer is the root.
  EXPECT_EQ(*p.duplicate_at("/entries/1"), "level");
  EXPECT_EQ(*p.duplicate_at(""), "x");
  EXPECT_EQ(p.duplicate_at("/entries/0"), nullptr);
  EXPECT_EQ(p.value["entries"][1]["level"], "c");  // the last value stays, as before
  EXPECT_EQ(p.value["x"], 2);

  Payload nested = parse(R"({"input": {"candles": [[1], {"o": 1, "o": 2}]}})");
  EXPECT_EQ(*nested.duplicate_at("/input/candles/1"), "o");

  // Field takes the pointer and the payload beside the value, since repeats are noted by location.
  // object() accepts /input, whose own keys are unique, and refuses candles[1], where `o` comes
  // twice.
  Field f(nested.value["input"], "/input", nested);
  std::string err;
  EXPECT_TRUE(f.object(&err));
  EXPECT_FALSE(f.member("candles").element(1).object(&err));
  EXPECT_EQ(err, "duplicate field `o`");
}

TEST(Payload, RefusesMalformedJson) {
  std::string err;
  EXPECT_FALSE(Payload::parse("{\"a\":", &err).has_value());
  EXPECT_FALSE(err.empty());
}

// Copying and writing JSON recurse per level: nesting past the limit is refused while parsing,
// whatever the shape, and the deepest payload allowed is copied and written safely.
TEST(Payload, RefusesNestingPastTheLimit) {
  // Puts `depth` openings and as many closings around a 1: nested(2, "[", "]") gives [[1]].
  auto nested = [](size_t depth, const char* open, const char* close) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open;
    s += "1";
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
  };
  // The outer object counts as a level. The second case wraps kMaxPayloadDepth - 1 levels in one
  // more and lands on the limit; the fourth wraps kMaxPayloadDepth and goes one past it.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {nested(kMaxPayloadDepth, "[", "]"), true},
      {"{\"a\":" + nested(kMaxPayloadDepth - 1, "{\"a\":", "}") + "}", true},
      {nested(kMaxPayloadDepth + 1, "[", "]"), false},
      {"{\"opts\":" + nested(kMaxPayloadDepth, "{\"a\":", "}") + "}", false},
      {"{\"opts\":{\"a\":" + nested(150000, "[", "]") + "}}", false},
  };
  for (const Case& c : cases) {
    std::string err;
    auto p = Payload::parse(c.text, &err);
    ASSERT_EQ(p.has_value(), c.ok) << c.text.size();
    if (!c.ok) {
      EXPECT_EQ(err, "JSON nested deeper than 512 levels");
      continue;
    }
    Payload copy = *p;
    // The accepted texts hold no white space, so the compact output can be compared with the input
    // itself.
    EXPECT_EQ(dump_json(copy.value), c.text);
  }
}

// A page's text past the ceiling is refused before any of it is read; at the ceiling the
// parser reads it (and here stops at its first byte, which is not JSON).
TEST(Payload, RefusesTextPastTheSizeLimit) {
  // Exactly 134217728 bytes, which is 128 * 1024 * 1024. The error text then tells which check
  // answered, the parser or the size limit.
  std::string text(kMaxPayloadBytes, ' ');
  text[0] = 'x';
  std::string err;
  EXPECT_FALSE(Payload::parse(text, &err));
  EXPECT_NE(err.find("invalid literal"), std::string::npos) << err;

  text += ' ';
  EXPECT_FALSE(Payload::parse(text, &err));
  EXPECT_EQ(err, "the arguments are 134217729 bytes long; at most 134217728 bytes are accepted");
}

// Keys given twice cost the same however deep they sit and however often they repeat: 400
// levels of long keys with 40,000 repeats at the bottom are noted once per object.
TEST(Payload, DuplicateKeysCostNoMoreThanTheText) {
  const std::string key(1000, 'k');
  std::string text;
  const size_t depth = 400;
  // Each level opens with the long key and, on closing, adds `d` twice, so all 400 outer objects
  // have a repeat of their own besides the innermost one.
  for (size_t i = 0; i < depth; ++i) text += "{\"" + key + "\":";
  text += "{";
  for (int i = 0; i < 40000; ++i) text += "\"x\":1,";
  text += "\"y\":2}";
  for (size_t i = 0; i < depth; ++i) text += ",\"d\":0,\"d\":1}";
  Payload p = parse(text.c_str());
  // 400 notes for `d` and one for `x`; the 40,000 repeats of `x` share that single note.
  EXPECT_EQ(p.duplicates.size(), depth + 1);
  std::string pointer;
  for (size_t i = 0; i < depth; ++i) pointer += "/" + key;
  EXPECT_EQ(*p.duplicate_at(pointer), "x");
  EXPECT_EQ(*p.duplicate_at(""), "d");

  // A copy refuses the same objects; a value a repeated key replaced takes its notes with it.
  Payload copy = p;
  Field inner(copy.value.at(Json::json_pointer(pointer)), pointer, copy);
  std::string err;
  EXPECT_FALSE(inner.object(&err));
  EXPECT_EQ(err, "duplicate field `x`");
  Payload replaced = parse(R"({"a": {"x": 1, "x": 2}, "a": {"y": 1}})");
  EXPECT_EQ(*replaced.duplicate_at(""), "a");
  // A note left over from the first `a` would make the object now at /a, whose only key is `y`,
  // look as if it had a repeat.
  EXPECT_EQ(replaced.duplicate_at("/a"), nullptr);
  EXPECT_EQ(replaced.duplicates.size(), 1u);
}

// kline_engine_decide and kline_engine_ready through the command harness, as the page calls them:
// the edge cases of the decision, the two wire forms and the invalid inputs with their texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/answer.h"
#include "harness/call_all.h"

using namespace velmaro;
using OJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Runs every "<command> <json>" line in one harness process; one output line per call.
std::vector<std::string> call_all(const std::vector<std::string>& lines) {
  // The tests here share this folder and leave it in place; create_directories accepts one that
  // already exists.
  fs::path base = fs::temp_directory_path() / "velmaro-kline-harness";
  fs::create_directories(base);
  return harness::call_all(lines, {}, {{"LOCALAPPDATA", base.string()}});
}

// dump() without an indent writes no line breaks and escapes those inside strings, so a call
// always stays on the one line that the harness reads as one command.
std::string decide_line(const OJson& input) {
  return "kline_engine_decide " + OJson{{"input", input}}.dump();
}

// The close climbs by 1 per candle from 10 and is also the high, with the low 1 below it. No step
// ever falls: 40 candles end at a close of 49.
OJson candles_rising(size_t n) {
  OJson out = OJson::array();
  for (size_t i = 0; i < n; ++i) {
    double c = 10.0 + static_cast<double>(i);
    out.push_back({{"o", c - 0.5}, {"h", c}, {"l", c - 1}, {"c", c}, {"v", 1000}});
  }
  return out;
}

// The parentheses choose the constructor that repeats a value n times; braces would build a
// two-element array of the number and the candle. The volume is p as well, so a price of 0 also
// gives a volume of 0.
OJson candles_flat(size_t n, double p) {
  return OJson(n, OJson{{"o", p}, {"h", p}, {"l", p}, {"c", p}, {"v", p}});
}

// 15 closes whose 14 steps gain `up` units and lose `down` units in total.
OJson candles_rsi(int up, int down) {
  // The candles are in the array form, in the order o, h, l, c, v. Gains come first, then losses,
  // then flat steps: (7, 3) climbs from 20 to 27, falls to 24 and stays there for four steps. The
  // index is then 100 * 7 / (7 + 3) = 70, exactly on a limit.
  OJson out = OJson::array();
  double c = 20;
  out.push_back(OJson::array({c, c, c, c, 1}));
  for (int i = 0; i < 14; ++i) {
    // Steps of whole units keep the closes and their sums exact in a double, so a case meant to
    // sit on a limit does not miss it by a rounding error.
    c += i < up ? 1 : i < up + down ? -1 : 0;
    out.push_back(OJson::array({c, c, c, c, 1}));
  }
  return out;
}

// A fatal assertion can't be used in a function that returns a value, so a line without "ok" is
// recorded as a failure and gives null. Callers that go on to read members have to allow for that.
OJson ok_of(const std::string& line) {
  OJson j = OJson::parse(line);
  EXPECT_TRUE(j.contains("ok")) << line;
  return j.value("ok", OJson());
}

}  // namespace

TEST(KlineHarness, AnswersInFullWithTheirKeyOrder) {
  // The answers are compared as whole text, which also fixes what a parsed comparison would let
  // pass: the order of the keys, and 0.0 for the score beside a plain 0 for the confidence.
  auto out = call_all({
      "kline_engine_ready {}",
      decide_line({{"candles", OJson::array()}, {"position", 0}, {"strength", 1}}),
      decide_line(
          {{"candles", OJson::array()}, {"position", 0}, {"strength", 1}, {"lang", "zh-CN"}}),
      decide_line(
          {{"candles", candles_flat(40, 10)}, {"position", 0}, {"strength", 1}, {"lang", "zh-CN"}}),
  });
  // Fatal, because the checks below index the answers and would read past the end if one were
  // absent.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], R"({"call":"kline_engine_ready","ok":true})");
  EXPECT_EQ(out[1],
            R"({"call":"kline_engine_decide","ok":{"action":"hold","confidence":0,"score":0.0,)"
            R"("reason":"Slightly bearish but weak (score 0.00), suggest HOLD","signals":[)"
            R"({"name":"MA Cross","signal":"neutral","weight":1.0,"detail":"Not enough MA data"},)"
            R"({"name":"MACD","signal":"neutral","weight":1.1,"detail":"Not enough MACD data"},)"
            R"({"name":"RSI","signal":"neutral","weight":0.9,"detail":"Not enough RSI data"},)"
            R"({"name":"KDJ","signal":"neutral","weight":0.9,"detail":"Not enough KDJ data"},)"
            R"({"name":"Bollinger","signal":"neutral","weight":1.0,)"
            R"("detail":"Not enough Bollinger data"}]}})");
  // The language changes the reason, the names and the details. The keys, the action and the
  // signal words stay in English, so a reader of the answer can rely on them in either language.
  EXPECT_EQ(
      out[2],
      R"({"call":"kline_engine_decide","ok":{"action":"hold","confidence":0,"score":0.0,)"
      R"("reason":"信号偏空但强度不足（得分 0.00），建议观望","signals":[)"
      R"({"name":"双均线 MA","signal":"neutral","weight":1.0,"detail":"均线数据不足"},)"
      R"({"name":"MACD","signal":"neutral","weight":1.1,"detail":"MACD 数据不足"},)"
      R"({"name":"RSI","signal":"neutral","weight":0.9,"detail":"RSI 数据不足"},)"
      R"({"name":"KDJ","signal":"neutral","weight":0.9,"detail":"KDJ 数据不足"},)"
      R"({"name":"布林带 BOLL","signal":"neutral","weight":1.0,"detail":"布林带数据不足"}]}})");
  // 40 identical candles: (-0.2 - 0.22 - 0.9 + 0 - 0.2) / 4.9.
  EXPECT_EQ(
      out[3],
      R"({"call":"kline_engine_decide","ok":{"action":"hold","confidence":31,)"
      R"("score":-0.31020408163265306,"reason":"信号偏空但强度不足（得分 -0.31），建议观望",)"
      R"("signals":[{"name":"双均线 MA","signal":"sell","weight":1.0,)"
      R"("detail":"MA5(10.00) 下穿 MA20(10.00)，空头排列"},)"
      R"({"name":"MACD","signal":"sell","weight":1.1,"detail":"MACD 绿柱，空头动能"},)"
      R"({"name":"RSI","signal":"sell","weight":0.9,"detail":"RSI=100.0 超买，回调风险高"},)"
      R"({"name":"KDJ","signal":"neutral","weight":0.9,"detail":"KDJ 中性（K 50.0 D 50.0）"},)"
      R"({"name":"布林带 BOLL","signal":"sell","weight":1.0,"detail":"价格运行于布林中轨下方"}]}})");
}

TEST(KlineHarness, EdgeCases) {
  // A null strength or lang leaves the key out instead of sending null; the explicit nulls have a
  // case of their own below. Strength is 1 unless a case says otherwise, because without it the
  // score is disturbed and the exact values expected here would not hold.
  auto in = [](OJson candles, int position, OJson strength = 1, OJson lang = nullptr) {
    OJson o = {{"candles", std::move(candles)}, {"position", position}};
    if (!strength.is_null()) o["strength"] = strength;
    if (!lang.is_null()) o["lang"] = lang;
    return o;
  };
  // Which strategies had enough candles: "y" computed, "-" its not-enough-data verdict.
  auto computed = [](const OJson& answer) {
    // One character per signal, in the order MA, MACD, RSI, KDJ, Bollinger, so "y-yyy" means that
    // only MACD lacked data. The search is for the English text at the very start of the detail,
    // so this works only for answers in English.
    std::string out;
    for (const auto& s : answer["signals"])
      out += s["detail"].get<std::string>().find("Not enough") == 0 ? "-" : "y";
    return out;
  };
  // An entry whose first part is the word "computed" is not a pointer: it is compared with the
  // string made by the lambda above.
  struct Case {
    const char* what;
    OJson input;
    std::vector<std::pair<const char*, OJson>> expect;  // JSON pointer into the answer, value
  };
  // The lengths sit on both sides of a limit: 19 and 20 candles for the 20-candle average and
  // Bollinger, 34 and 35 for MACD. The rising series gives the same 0.13 to both players, but it
  // is a buy for position 0 and a hold for position 1. The language cases show that zh counts in
  // either letter case and with another region, while an empty, null or absent lang gives English.
  // The array form of the input takes candles, position, strength and lang in that order.
  const Case cases[] = {
      {"14 candles", in(candles_rising(14), 0), {{"computed", "---y-"}}},
      {"19 candles", in(candles_rising(19), 0), {{"computed", "--yy-"}}},
      {"20 candles", in(candles_rising(20), 0), {{"computed", "y-yyy"}}},
      {"34 candles", in(candles_rising(34), 0), {{"computed", "y-yyy"}}},
      {"35 candles", in(candles_rising(35), 0), {{"computed", "yyyyy"}}},
      {"40 identical, English",
       in(candles_flat(40, 10), 0),
       {{"/signals/0/detail", "MA5(10.00) below MA20(10.00), bearish alignment"},
        {"/signals/1/detail", "MACD negative, bearish momentum"},
        {"/signals/2/detail", "RSI=100.0 overbought, pullback risk"},
        {"/signals/3/detail", "KDJ neutral (K 50.0 D 50.0)"},
        {"/signals/4/detail", "Price below Bollinger middle band"},
        {"/confidence", 31},
        {"/action", "hold"},
        {"/reason", "Slightly bearish but weak (score -0.31), suggest HOLD"}}},
      {"all-zero prices answer like a flat series",
       in(candles_flat(40, 0), 0),
       {{"/signals/0/detail", "MA5(0.00) below MA20(0.00), bearish alignment"},
        {"/score", -0.31020408163265306},
        {"/reason", "Slightly bearish but weak (score -0.31), suggest HOLD"}}},
      {"RSI exactly 70",
       in(candles_rsi(7, 3), 0),
       {{"/signals/2/signal", "buy"}, {"/signals/2/detail", "RSI=70.0 leaning strong"}}},
      {"RSI exactly 50",
       in(candles_rsi(7, 7), 0),
       {{"/signals/2/signal", "sell"}, {"/signals/2/detail", "RSI=50.0 leaning weak"}}},
      {"RSI exactly 30",
       in(candles_rsi(3, 7), 0),
       {{"/signals/2/signal", "sell"}, {"/signals/2/detail", "RSI=30.0 leaning weak"}}},
      {"rising series, flat player",
       in(candles_rising(40), 0),
       {{"/action", "buy"},
        {"/confidence", 13},
        {"/reason", "3 strategies bullish, score 0.13, suggest BUY"}}},
      {"rising series, holder",
       in(candles_rising(40), 1),
       {{"/action", "hold"}, {"/reason", "Slightly bullish but weak (score 0.13), suggest HOLD"}}},
      {"strength 5 is strength 1",
       in(candles_rising(40), 0, 5),
       {{"/reason", "3 strategies bullish, score 0.13, suggest BUY"}}},
      {"zh-TW", in(OJson::array(), 0, 1, "zh-TW"), {{"/signals/4/name", "布林带 BOLL"}}},
      {"ZH-cn", in(OJson::array(), 0, 1, "ZH-cn"), {{"/signals/4/name", "布林带 BOLL"}}},
      {"en-US", in(OJson::array(), 0, 1, "en-US"), {{"/signals/4/name", "Bollinger"}}},
      {"empty lang", in(OJson::array(), 0, 1, ""), {{"/signals/4/name", "Bollinger"}}},
      {"no lang", in(OJson::array(), 0), {{"/signals/4/name", "Bollinger"}}},
      {"null lang and strength",
       {{"candles", OJson::array()}, {"position", 0}, {"strength", nullptr}, {"lang", nullptr}},
       {{"/signals/4/name", "Bollinger"}}},
      {"the whole input as an array",
       OJson::array({candles_rising(40), 0, 1, "en-US"}),
       {{"/reason", "3 strategies bullish, score 0.13, suggest BUY"}}},
      {"unknown keys are ignored",
       {{"candles", OJson::array()}, {"position", 0}, {"strength", 1}, {"extra", {1, 2}}},
       {{"/action", "hold"}}},
  };
  // One harness run takes all the cases, and answers are matched to cases by index, which holds
  // because each call gives one output line.
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(decide_line(c.input));
  auto out = call_all(lines);
  // Without this stop, a surplus line would index past the end of the cases, and a lost one would
  // leave cases unchecked.
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t i = 0; i < out.size(); ++i) {
    const Case& c = cases[i];
    OJson answer = ok_of(out[i]);
    // Stops at an error answer, which ok_of turns into null; at() below would throw on it without
    // naming the case.
    ASSERT_TRUE(answer.is_object()) << c.what << ": " << out[i];
    for (const auto& [pointer, value] : c.expect) {
      // The conversion to std::string compares the characters; comparing the two char pointers
      // would compare addresses. In the other branch numbers are compared by value, so an expected
      // 31 matches an integer or a floating 31, while the long scores must match to the last bit.
      if (std::string(pointer) == "computed")
        EXPECT_EQ(computed(answer), value.get<std::string>()) << c.what;
      else
        EXPECT_EQ(answer.at(OJson::json_pointer(pointer)), value) << c.what << " " << pointer;
    }
  }
}

TEST(KlineHarness, ArrayCandlesReadAsObjects) {
  // Open, high, low and volume differ from each other and the close varies from candle to candle,
  // so an array element read into the wrong field would be likely to change the answer.
  OJson as_arrays = OJson::array(), as_objects = OJson::array();
  for (int i = 0; i < 40; ++i) {
    double c = 10.5 + (i % 7) * 0.25;
    as_arrays.push_back(OJson::array({10, 11, 9, c, 1000}));
    as_objects.push_back({{"o", 10}, {"h", 11}, {"l", 9}, {"c", c}, {"v", 1000}});
  }
  // Keys in another order and an extra key change nothing either.
  OJson shuffled = as_objects;
  // The new object is built in full before it is assigned, so reading v and c from the candle that
  // is being replaced is sound.
  for (auto& k : shuffled)
    k = {{"v", k["v"]}, {"c", k["c"]}, {"x", "?"}, {"l", 9}, {"h", 11}, {"o", 10}};
  // Strength is sent in all three calls because the answers must be equal to the byte; with the
  // default the votes would be disturbed and could differ between calls.
  auto out = call_all({
      decide_line({{"candles", as_arrays}, {"position", 0}, {"strength", 1}}),
      decide_line({{"candles", as_objects}, {"position", 0}, {"strength", 1}}),
      decide_line({{"candles", shuffled}, {"position", 0}, {"strength", 1}}),
  });
  ASSERT_EQ(out.size(), 3u);
  // Three identical error lines would pass the two equality checks, so the first answer must be a
  // success.
  EXPECT_NE(out[0].find("\"ok\""), std::string::npos) << out[0];
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[0], out[2]);
}

TEST(KlineHarness, DefaultStrengthStaysWithinTheDisturbance) {
  // Without `strength` the vote is disturbed by at most 0.252 per strategy: the 40 identical
  // candles' -0.3102 moves by at most 0.252 in the mean.
  std::vector<std::string> lines(5,
                                 decide_line({{"candles", candles_flat(40, 10)}, {"position", 1}}));
  // The same call is made five times, so that more than one disturbance is tested against the
  // bounds.
  for (const auto& line : call_all(lines)) {
    OJson a = ok_of(line);
    double score = a["score"].get<double>();
    // The extra 0.0001 covers the rounding of the mean, which is -0.310204... and not -0.3102. The
    // score may thus lie between about -0.562 and -0.058.
    EXPECT_GE(score, -0.3102 - 0.2521) << line;
    EXPECT_LE(score, -0.3102 + 0.2521) << line;
    // Confidence is the size of the score in whole percent, without its sign: -0.3102 gives 31. It
    // is worked out from the answer's own score, since the disturbance makes a fixed number
    // impossible.
    EXPECT_EQ(a["confidence"], std::llround(std::fabs(score) * 100)) << line;
  }
}

TEST(KlineHarness, InvalidInputsAreRefusedWithTheirDescription) {
  const std::string prefix = "invalid args `input` for command `kline_engine_decide`: ";
  // The left side is the raw text of the arguments and doesn't go through decide_line, because a
  // JSON object built in code can't hold the same key twice. The two large positions are one
  // beyond either end of a 32-bit integer, 2147483647 and -2147483648. Arrays that are too short
  // and too long have different texts: the short one names the struct and its element count, the
  // long one does not.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "command kline_engine_decide missing required key input"},
      {R"({"input": null})", "invalid type: null, expected struct KlineEngineInput"},
      {R"({"input": "x"})", "invalid type: string \"x\", expected struct KlineEngineInput"},
      {R"({"input": {"candles": []}})", "missing field `position`"},
      {R"({"input": {"position": 0}})", "missing field `candles`"},
      {R"({"input": {"candles": [], "position": 1.5}})",
       "invalid type: floating point `1.5`, expected i32"},
      {R"({"input": {"candles": [], "position": 2147483648}})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"input": {"candles": [], "position": -2147483649}})",
       "invalid value: integer `-2147483649`, expected i32"},
      {R"({"input": {"candles": [], "position": "0"}})",
       "invalid type: string \"0\", expected i32"},
      {R"({"input": {"candles": [[1, 2, 0.5, 1.5]], "position": 0}})",
       "invalid length 4, expected struct KlineCandle with 5 elements"},
      {R"({"input": {"candles": [[1, 2, 0.5, 1.5, 10, 11]], "position": 0}})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"input": {"candles": [[1, 2, "0.5", 1.5, 10]], "position": 0}})",
       "invalid type: string \"0.5\", expected f64"},
      {R"({"input": {"candles": [{"o": 1, "h": 2, "l": 0.5, "v": 10}], "position": 0}})",
       "missing field `c`"},
      {R"({"input": {"candles": [{"o": 1, "h": 2, "l": 0.5, "c": null, "v": 1}], "position": 0}})",
       "invalid type: null, expected f64"},
      {R"({"input": {"candles": [5], "position": 0}})",
       "invalid type: integer `5`, expected struct KlineCandle"},
      {R"({"input": {"candles": {}, "position": 0}})", "invalid type: map, expected a sequence"},
      {R"({"input": {"candles": [], "position": 0, "strength": "1"}})",
       "invalid type: string \"1\", expected f64"},
      {R"({"input": {"candles": [], "position": 0, "lang": 5}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"input": {"candles": [], "position": 0, "position": 1}})", "duplicate field `position`"},
      {R"({"input": {"candles": [{"o": 1, "h": 2, "l": 0.5, "c": 1, "c": 2, "v": 1}], "position": 0}})",
       "duplicate field `c`"},
      {R"({"input": [[], 0, 1]})",
       "invalid length 3, expected struct KlineEngineInput with 4 elements"},
      {R"({"input": [[], 0, 1, "en", 5]})", "invalid length 5, expected fewer elements in array"},
      {R"({"input": [[], 0.5, 1, "en"]})", "invalid type: floating point `0.5`, expected i32"},
  };
  std::vector<std::string> lines;
  for (const auto& [json, description] : cases) lines.push_back("kline_engine_decide " + json);
  auto out = call_all(lines);
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t i = 0; i < out.size(); ++i) {
    // The ordered type keeps "call" before "error", and dump() escapes the quotes inside the
    // description, as in \"x\", so the expected line can be compared as text.
    OJson expected = {{"call", "kline_engine_decide"}, {"error", prefix + cases[i].second}};
    EXPECT_EQ(out[i], expected.dump()) << cases[i].first;
  }
}

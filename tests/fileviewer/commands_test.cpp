// fv_read_file, fv_read_binary and fv_write_file through the dispatcher and through the command
// harness, as the page calls them.
#include <gtest/gtest.h>

#include <future>

#include "framework/headless.h"
#include "platform/process.h"
#include "shell/dispatcher.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::shell;

namespace {

class Commands : public fvtest::TempDir {
 protected:
  Answer call(const std::string& name, const Json& args) {
    auto payload = Payload::parse(args.dump());
    EXPECT_TRUE(payload.has_value());
    auto promise = std::make_shared<std::promise<Answer>>();
    auto fut = promise->get_future();
    Request req{name, std::move(*payload), app_.get_window("main"),
                [promise](Answer a) { promise->set_value(std::move(a)); }};
    EXPECT_TRUE(invoke_handler(app_, std::move(req)));
    while (fut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) app_.pump(1);
    return fut.get();
  }

  framework::HeadlessApp app_;
};

const std::string kCall = VELMARO_BINARY_DIR "/velmaro-call";
const std::string kFixture = VELMARO_SOURCE_DIR "/tests/fileviewer/fixtures/gbk-sample.txt";

Json harness(const std::string& name, const Json& args) {
  platform::RunOptions o;
  o.spawn.argv = {kCall, name, args.dump()};
  o.timeout = std::chrono::seconds(60);
  auto r = platform::run(o);
  EXPECT_TRUE(r.ok());
  if (!r.ok()) return nullptr;
  return Json::parse(r->out);
}

}  // namespace

TEST_F(Commands, ReadFileAnswersTheRecordThePageReads) {
  Answer a = call("fv_read_file", {{"path", put("a.txt", "\xEF\xBB\xBFhello")}});
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_EQ(a.json, (Json{{"content", "hello"},
                          {"encoding", "utf-8-bom"},
                          {"is_binary", false},
                          {"size", 8},
                          {"truncated", false},
                          {"readonly", false}}));
  EXPECT_TRUE(a.json["size"].is_number_unsigned());

  Answer bin = call("fv_read_file", {{"path", put("b.png", "text")}});
  ASSERT_TRUE(bin.ok());
  EXPECT_EQ(bin.json["encoding"], "");
  EXPECT_EQ(bin.json["readonly"], true);
}

TEST_F(Commands, ReadBinaryAnswersRawBytesFromTheBlockingPool) {
  EXPECT_EQ(find_command("fv_read_binary")->mode, Mode::Blocking);
  Answer a = call("fv_read_binary", {{"path", put("a.bin", std::string("\x00\xFF\x80", 3))}});
  ASSERT_EQ(a.kind, Answer::Kind::Bytes);
  EXPECT_EQ(a.bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x80}));
  Answer missing = call("fv_read_binary", {{"path", path("none")}});
  EXPECT_EQ(missing.error,
            "读取文件信息 失败 " + path("none") + ": No such file or directory (os error 2)");
}

TEST_F(Commands, WriteFileAnswersNullAndArgumentsAreChecked) {
  std::string p = path("dir/a.txt");
  Answer a = call("fv_write_file", {{"path", p}, {"content", "x"}, {"encoding", ""}});
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_TRUE(a.json.is_null());
  EXPECT_EQ(slurp(p), "x");

  Answer no_encoding = call("fv_write_file", {{"path", p}, {"content", "x"}});
  EXPECT_EQ(no_encoding.error,
            "invalid args `encoding` for command `fv_write_file`: command fv_write_file missing "
            "required key encoding");
  Answer bad_type = call("fv_write_file", {{"path", p}, {"content", 5}, {"encoding", "gbk"}});
  EXPECT_EQ(bad_type.error,
            "invalid args `content` for command `fv_write_file`: invalid type: integer `5`, "
            "expected a string");
  EXPECT_EQ(slurp(p), "x");
}

// The whole road through the harness: a GBK file read, its text saved back with its label,
// gives the same bytes.
TEST_F(Commands, HarnessGbkRoundTripIsByteIdentical) {
  Json read = harness("fv_read_file", {{"path", kFixture}});
  ASSERT_TRUE(read.contains("ok")) << read.dump();
  EXPECT_EQ(read["ok"]["encoding"], "gbk");

  std::string copy = path("copy.txt");
  Json wrote = harness(
      "fv_write_file",
      {{"path", copy}, {"content", read["ok"]["content"]}, {"encoding", read["ok"]["encoding"]}});
  EXPECT_EQ(wrote, (Json{{"call", "fv_write_file"}, {"ok", nullptr}}));
  EXPECT_EQ(slurp(copy), slurp(kFixture));

  Json raw = harness("fv_read_binary", {{"path", kFixture}});
  EXPECT_EQ(raw["bytes"]["length"], slurp(kFixture).size());
}

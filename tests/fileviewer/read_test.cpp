/*
 * Reads real files from a temporary folder through read_file and read_binary and checks how text
 * is told from binary, where long text is cut, which error texts come back and how GBK is decoded.
 * A typical test puts chosen bytes on disk, reads them and compares the result's fields or the
 * exact error string. The GBK tests pass the returned content and encoding on to write_file, so
 * the two must work together as input for a save. Reads that could block run through
 * answers_promptly.
 */
#include "fileviewer/read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "fileviewer/save.h"
#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

class ReadFile : public fvtest::TempDir {};

// Sets the size with ftruncate alone, so a file of 50 MiB costs no data writes and reads back as
// zeros. O_TRUNC drops earlier content, and returning the path lets the call sit inside
// read_binary(...).
std::string sparse(const std::string& p, off_t size) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return p;
}

// Runs `read` on another thread and insists it answers within seconds; a reader blocked on a
// FIFO is released by opening the other end, so a failing test cannot hang the suite.
template <class F>
auto answers_promptly(const std::string& fifo, F read) {
  // std::launch::async forces a real thread. A deferred task would not start until get(), and
  // wait_for would report it as deferred, not ready.
  auto fut = std::async(std::launch::async, read);
  if (fut.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the read blocked on " << fifo;
    // On Linux, O_RDWR opens a FIFO without waiting for a peer. That gives the blocked reader a
    // writer, and the close then gives it end of file, so get() below can return.
    int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ::close(fd);
  }
  return fut.get();
}

}  // namespace

TEST_F(ReadFile, BinaryByExtensionOrBytes) {
  struct Case {
    std::string name;
    std::string bytes;
    bool binary;
  };
  // The suffix needs a stem: "png" and ".png" stay text. Letter case does not matter, and the last
  // suffix decides, as in "archive.tar.DOCX". An empty .pdf is binary by name alone. The length 9
  // keeps the NUL in "text\0more", which a plain literal would end at "text".
  const Case cases[] = {
      {"empty.txt", "", false},
      {"a.pdf", "", true},
      {"Photo.PNG", "plain text", true},
      {"png", "plain text", false},
      {".png", "plain text", false},
      {"archive.tar.DOCX", "plain text", true},
      {"nul.txt", std::string("text\0more", 9), true},
  };
  for (const Case& c : cases) {
    auto r = read_file(put(c.name, c.bytes));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->is_binary, c.binary) << c.name;
    EXPECT_EQ(r->readonly, c.binary) << c.name;
    EXPECT_EQ(r->encoding, c.binary ? "" : "utf-8") << c.name;
    EXPECT_EQ(r->content, c.binary ? "" : c.bytes) << c.name;
    // The size is that of the file even when content is withheld: "Photo.PNG" answers "" with size
    // 10.
    EXPECT_EQ(r->size, c.bytes.size());
    EXPECT_FALSE(r->truncated);
  }
}

TEST_F(ReadFile, TextLimitCutsAtACharacterBoundary) {
  // "a" and then three-byte characters: the 2 MiB limit divides one of them.
  std::string big = "a";
  // 1 + 999,999 × 3 + 2 bytes make the 3,000,000 asserted below.
  for (int i = 0; i < 999'999; ++i) big += "\xE4\xBD\xA0";
  big += "zz";
  ASSERT_EQ(big.size(), 3'000'000u);
  auto r = read_file(put("log.txt", big));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->size, 3'000'000u);
  EXPECT_TRUE(r->truncated);
  EXPECT_EQ(r->encoding, "utf-8");
  // Characters start at offsets 1, 4, 7 and so on. The limit is 2,097,152 bytes; "a" and 699,050
  // whole characters fill 2,097,151, and the one byte left over belongs to a split character, so
  // it is dropped.
  EXPECT_EQ(r->content.size(), kTextLimit - 1);
  EXPECT_EQ(r->content, big.substr(0, kTextLimit - 1));

  // The limit itself still fits; one byte more sets truncated. ASCII text has no character to
  // split, so both contents are exactly kTextLimit long.
  for (size_t len : {kTextLimit, kTextLimit + 1}) {
    auto exact = read_file(put("exact.txt", std::string(len, 'x')));
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->content.size(), kTextLimit);
    EXPECT_EQ(exact->truncated, len > kTextLimit) << len;
  }

  // A 5 MB binary file costs one head read and answers no content.
  std::string blob(5'000'000, '\0');
  auto bin = read_file(put("blob.dat", blob));
  ASSERT_TRUE(bin);
  EXPECT_TRUE(bin->is_binary && bin->truncated && bin->readonly);
  EXPECT_EQ(bin->content, "");
  EXPECT_EQ(bin->size, 5'000'000u);
}

TEST_F(ReadFile, ErrorsNameThePathAsSent) {
  auto missing = read_file(path("nope.txt"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "读取文件信息 失败 " + path("nope.txt") + ": No such file or directory (os error 2)");
  auto dir = read_file(dir_);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "这是一个目录，不能作为文件打开: " + dir_);
  auto bin_dir = read_binary(dir_);
  ASSERT_FALSE(bin_dir);
  EXPECT_EQ(bin_dir.error(), "这是一个目录，不能作为文件打开: " + dir_);
}

TEST_F(ReadFile, FifosAndDevicesAnswerAtOnce) {
  std::string fifo = path("pipe.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so the
  // refusal must come from the file type, not from reading.
  for (const std::string& p : {fifo, std::string("/dev/zero")}) {
    // The error text alone crosses the thread (an Expected<vector> trips a g++ 12 false warning).
    auto text = answers_promptly(p, [&] { return read_file(p).error(); });
    EXPECT_EQ(text, "这不是普通文件，不能作为文件打开: " + p);
    auto raw = answers_promptly(p, [&] {
      auto r = read_binary(p);
      return r ? std::string("read") : r.error();
    });
    EXPECT_EQ(raw, "这不是普通文件，不能作为文件打开: " + p);
  }
}

TEST_F(ReadFile, PreviewLimitIsFiftyMebibytes) {
  auto at_limit = read_binary(sparse(path("at.bin"), kPreviewLimit));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->size(), kPreviewLimit);

  auto over = read_binary(sparse(path("over.bin"), kPreviewLimit + 1));
  ASSERT_FALSE(over);
  // One byte over the limit vanishes in rounding to one decimal, hence "50.0 MB" in a message
  // about exceeding 50 MB.
  EXPECT_EQ(over.error(), "文件过大（50.0 MB），超过预览上限 50 MB");

  auto small = read_binary(put("small.bin", std::string("\x00\x01\xFF", 3)));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), 3u);
  // Holds only for unsigned elements; a signed char would compare as -1.
  EXPECT_EQ((*small)[2], 0xFF);
}

TEST_F(ReadFile, GbkFixtureReadsAndWritesBackByteIdentical) {
  std::string fixture = VELMARO_SOURCE_DIR "/tests/fileviewer/fixtures/gbk-sample.txt";
  auto r = read_file(fixture);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->encoding, "gbk");
  EXPECT_FALSE(r->is_binary);
  EXPECT_NE(r->content.find("你好，世界！"), std::string::npos);
  EXPECT_NE(r->content.find("100\xE2\x82\xAC"), std::string::npos);  // 0x80 is the euro sign
  // No U+FFFD means that no byte sequence was replaced while decoding.
  EXPECT_EQ(r->content.find("\xEF\xBF\xBD"), std::string::npos);

  std::string copy = path("copy.txt");
  ASSERT_TRUE(write_file(copy, r->content, r->encoding));
  EXPECT_EQ(slurp(copy), slurp(fixture));
}

// Two GBK byte pairs share their character with an earlier pair; a save writes the earlier one.
TEST_F(ReadFile, GbkPairsThatDoNotWriteBackAsRead) {
  struct Case {
    std::string bytes;
    std::string text;
    std::string written;
  };
  // A2 E3 decodes to the euro sign, which encodes as the single byte 80, so four bytes read become
  // three written.
  const Case cases[] = {
      {"\xC4\xE3\xA2\xE3", "\xE4\xBD\xA0\xE2\x82\xAC", "\xC4\xE3\x80"},      // 你€ → 0x80
      {"\xC4\xE3\xA3\xA0", "\xE4\xBD\xA0\xE3\x80\x80", "\xC4\xE3\xA1\xA1"},  // 你U+3000 → A1A1
  };
  for (const Case& c : cases) {
    std::string p = put("pair.txt", c.bytes);
    auto r = read_file(p);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->encoding, "gbk");
    EXPECT_EQ(r->content, c.text);
    ASSERT_TRUE(write_file(p, r->content, r->encoding));
    EXPECT_EQ(slurp(p), c.written);
  }
}

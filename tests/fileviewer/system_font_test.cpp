// The system font lookup against font folders made by the tests (WINDIR) and the Debian font the
// install script provides.
#include "fileviewer/system_font.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "temp_dir.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

namespace {

// Points WINDIR at a fresh temporary folder with an empty Fonts folder in it, so each test decides
// which candidates the lookup can meet there. The tests write files under candidate names and then
// look at the search from up to three sides: the found font, the information record and the bytes
// read. WINDIR belongs to the whole process, so SetUp remembers it and TearDown puts it back, also
// after the test that unsets it.
class SystemFontTest : public fvtest::TempDir {
 protected:
  void SetUp() override {
    fvtest::TempDir::SetUp();
    const char* old = std::getenv("WINDIR");
    had_windir_ = old != nullptr;
    // Copied into a string, because the pointer from getenv may no longer hold the old value once
    // setenv has run.
    old_windir_ = old ? old : "";
    std::filesystem::create_directories(path("Fonts"));
    ::setenv("WINDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_windir_)
      ::setenv("WINDIR", old_windir_.c_str(), 1);
    else
      ::unsetenv("WINDIR");
    fvtest::TempDir::TearDown();
  }
  bool had_windir_ = false;
  std::string old_windir_;
};

// The explicit length keeps the zero bytes; built from the plain literal, the string would end at
// the first one and be empty.
const std::string kTrueType("\x00\x01\x00\x00", 4);

TEST_F(SystemFontTest, TheFirstValidCandidateIsAnswered) {
  put("Fonts/simhei.ttf", kTrueType + "glyphs");
  put("Fonts/simfang.ttf", "junk");  // never examined
  auto info = fv_system_font_info();
  // Comparing dumped text makes the key order part of the expectation. The size is 10: four
  // signature bytes plus the six of "glyphs".
  EXPECT_EQ(info.dump(), nlohmann::ordered_json({{"available", true},
                                                 {"name", "simhei.ttf"},
                                                 {"path", path("Fonts/simhei.ttf")},
                                                 {"size", 10},
                                                 {"reason", nullptr}})
                             .dump());
  auto bytes = fv_read_system_font();
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), kTrueType + "glyphs");
}

TEST_F(SystemFontTest, EveryCandidateGivesItsReason) {
  // Twelve bytes that start with the collection tag, so this candidate is refused for its kind
  // while the other four are refused as missing.
  put("Fonts/msyh.ttc", "ttcf" + std::string(8, '\0'));
  auto info = fv_system_font_info();
  const std::string reason =
      "未找到可用的系统字体（simhei.ttf 不存在；simfang.ttf 不存在；simkai.ttf 不存在；"
      "msyh.ttc 是字体集合(.ttc)，opentype 不支持；simsun.ttc 不存在）";
  EXPECT_EQ(info.dump(), nlohmann::ordered_json({{"available", false},
                                                 {"name", nullptr},
                                                 {"path", nullptr},
                                                 {"size", nullptr},
                                                 {"reason", reason}})
                             .dump());
  // Reading runs into the same failed search, so its error must be the very text the record gives
  // as reason.
  auto bytes = fv_read_system_font();
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), reason);
}

TEST_F(SystemFontTest, ShortFilesFoldersAndFifosAreNoFonts) {
  put("Fonts/simhei.ttf", std::string("\x00\x01\x00", 3));
  std::filesystem::create_directories(path("Fonts/simfang.ttf"));
  // Opening a FIFO for a blocking read waits for a writer, so a lookup that did so would hang
  // here.
  ASSERT_EQ(::mkfifo(path("Fonts/simkai.ttf").c_str(), 0600), 0);  // nobody writes to it
  // The content decides, not the extension: a .ttc name with an OTTO signature is accepted.
  put("Fonts/msyh.ttc", "OTTO....");
  auto font = find_system_font();
  ASSERT_TRUE(font.ok()) << font.error();
  EXPECT_EQ(font->name, "msyh.ttc");

  std::filesystem::remove(path("Fonts/msyh.ttc"));
  put("Fonts/simsun.ttc", "true....");
  EXPECT_EQ(find_system_font()->name, "simsun.ttc");

  // With both usable files gone, the three bad candidates count as invalid and the two removed
  // ones as missing, so the message must tell these cases apart.
  std::filesystem::remove(path("Fonts/simsun.ttc"));
  auto none = find_system_font();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(),
            "未找到可用的系统字体（simhei.ttf 不是有效字体文件；simfang.ttf 不是有效字体文件；"
            "simkai.ttf 不是有效字体文件；msyh.ttc 不存在；simsun.ttc 不存在）");
}

TEST_F(SystemFontTest, WithoutWindirTheDroidFontIsFound) {
  ::unsetenv("WINDIR");
  const std::string droid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  auto info = fv_system_font_info();
  EXPECT_EQ(info["available"], true) << info.dump();
  EXPECT_EQ(info["name"], "DroidSansFallbackFull.ttf");
  EXPECT_EQ(info["path"], droid);
  EXPECT_EQ(info["size"], std::filesystem::file_size(droid));
  auto bytes = fv_read_system_font();
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  // Digests are compared instead of the contents, so a mismatch prints two short strings and not
  // two whole fonts.
  std::string file = slurp(droid);
  unsigned char a[SHA256_DIGEST_LENGTH], b[SHA256_DIGEST_LENGTH];
  SHA256(bytes->data(), bytes->size(), a);
  SHA256(reinterpret_cast<const unsigned char*>(file.data()), file.size(), b);
  EXPECT_EQ(std::string(a, a + sizeof a), std::string(b, b + sizeof b));
}

}  // namespace

// Our ZIP reader and Deflate64 inflater, checked against 7zz-made archives, unzip, and members
// compressed here by the reference libraries.
#include <gtest/gtest.h>

#include "engine/deflate64.h"
#include "engine/zip.h"
#include "engine_test_util.h"
#include "platform/process.h"
#include "zip_support.h"

using namespace velmaro;
using namespace velmaro::engine;
using namespace velmaro::engine::testing;

namespace {

// Feeds inflate_stream from a string and collects what it produces. Output is appended to `out`,
// never cleared here, so a caller that reuses a string has to clear it between runs.
InflateResult inflate_string(const std::string& in, std::string& out, bool deflate64) {
  size_t at = 0;
  return inflate_stream(
      [&](uint8_t* b, size_t n) {
        // Small pieces, so every refill path is taken.
        size_t take = std::min({n, in.size() - at, size_t{777}});
        // Once the input is used up `take` is 0, and that zero-length answer is how the end of
        // input is reported. With 2000 bytes and a large `n` the pieces are 777, 777, 446 and then
        // 0.
        std::memcpy(b, in.data() + at, take);
        at += take;
        return static_cast<long>(take);
      },
      [&](const uint8_t* d, size_t n) {
        out.append(reinterpret_cast<const char*>(d), n);
        return true;
      },
      deflate64);
}

// Runs a program in `cwd` and fails the test unless it exits successfully. gtest's ASSERT macros
// return from the function they stand in, which is why this is void, and a failure here ends this
// helper, not the calling test.
void run_ok(std::vector<std::string> argv, const fs::path& cwd) {
  platform::RunOptions o;
  o.spawn.argv = std::move(argv);
  o.spawn.cwd = cwd.string();
  auto r = platform::run(o);
  // Two separate outcomes: whether the run itself worked, then the program's exit status, reported
  // with both of its output streams.
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->status.success()) << r->out << r->err;
}

}  // namespace

TEST(Inflate, PlainDeflateMatchesZlib) {
  // A stored block holds at most 65535 bytes, so at level 0 these 300000 bytes need at least five
  // blocks, and the reader has to carry on across block boundaries.
  std::string data = payload(300000, 1);
  struct Case {
    const char* name;
    // Level and strategy steer zlib towards different encodings: level 0 stores, Z_FIXED keeps to
    // the fixed codes, Z_RLE matches only at distance one, and Z_HUFFMAN_ONLY emits no matches.
    int level, strategy;
  } cases[] = {{"stored", 0, Z_DEFAULT_STRATEGY},
               {"fixed", 6, Z_FIXED},
               {"dynamic", 9, Z_DEFAULT_STRATEGY},
               {"rle", 6, Z_RLE},
               {"huffman only", 6, Z_HUFFMAN_ONLY}};
  for (auto& c : cases) {
    std::string out;
    auto r = inflate_string(raw_deflate(data, c.level, c.strategy), out, false);
    EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.written, data.size()) << c.name;
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two strings of 300000 bytes.
    EXPECT_TRUE(out == data) << c.name;
  }
  // Compressing nothing still yields a final block, so the reader gets a short, valid stream and
  // must succeed with no output.
  std::string empty;
  EXPECT_TRUE(inflate_string(raw_deflate(""), empty, false).ok);
  EXPECT_TRUE(empty.empty());
}

TEST(Inflate, DamagedStreamsFailCleanly) {
  std::string good = raw_deflate(payload(100000, 2));
  std::string out;
  auto cut = inflate_string(good.substr(0, good.size() / 2), out, false);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.error, "unexpected end of stream");

  out.clear();
  // Deflate takes bits from the low end: 0x07 is binary 111, so the first bit marks the block
  // final and the next two read as 3, a reserved type.
  auto bad_type = inflate_string(std::string("\x07", 1), out, true);  // final block of type 3
  EXPECT_EQ(bad_type.error, "invalid block type");

  // Flipped bytes: any error, never a crash or a read outside the window.
  for (size_t at = 10; at < good.size(); at += good.size() / 17) {
    // Each round damages a fresh copy, so just one byte differs from the good stream. XOR with a
    // nonzero value changes that byte whatever it held.
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
    out.clear();
    // The result is dropped on purpose, since a damaged stream may still happen to decode.
    // Deflate64 mode is used although the stream was made as plain Deflate.
    inflate_string(damaged, out, true);
  }
}

TEST(Zip, EntryPathsStayInside) {
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"a/b.txt", "a/b.txt"},
      {"../../x", "x"},
      {"/abs/y", "abs/y"},
      {"C:\\z\\w", "z/w"},
      {"c:w", "w"},
      {"a\\..\\..\\b", "a/b"},
      {"./a/./b", "a/b"},
      {"dir/", "dir"},
      {"..", ""},
      {"\\\\server\\share\\f", "server/share/f"},
  };
  // ".." parts are dropped, not resolved against the part before them: "a\..\..\b" becomes "a/b",
  // not "b". A name with nothing left gives the empty string.
  for (auto& c : cases) EXPECT_EQ(safe_entry_path(c.name), c.path) << c.name;
  // The explicit length keeps the NUL inside the string: 4 bytes of "name", the NUL, and 10 bytes
  // of "/../../etc" make 15. The name must end at the NUL.
  EXPECT_EQ(safe_entry_path(std::string("name\0/../../etc", 15)), "name");
}

// One member per method, byte for byte: Deflate64, bzip2, LZMA, Deflate and stored members made
// by 7zz (the Deflate64 one cross-checked with unzip), Zstandard and xz members made here.
TEST(Zip, EveryMethodExtractsByteIdentical) {
  TempHome home;
  fs::path work = home.root() / "work";
  struct Member {
    const char* file;
    const char* method;
    uint16_t code;
  } members[] = {{"d64.bin", "Deflate64", 9},
                 {"bz.bin", "BZip2", 12},
                 {"lz.bin", "LZMA", 14},
                 {"df.bin", "Deflate", 8},
                 {"st.bin", "Copy", 0}};
  std::map<std::string, std::string> originals;
  uint32_t seed = 10;
  for (auto& m : members) {
    originals[m.file] = payload(400000, seed++);
    write_file(work / m.file, originals[m.file]);
    // Every run adds one file to the same tool.zip, which is how a single archive comes to hold
    // five methods.
    run_ok({k7zz, "a", "-tzip", std::string("-mm=") + m.method, "tool.zip", m.file}, work);
  }
  // Checks that 7zz really used the methods asked for, since otherwise the extraction below would
  // prove less than it seems to. Both lists are sorted, so member order doesn't matter.
  std::vector<uint16_t> want, got = zip_methods(read_file(work / "tool.zip"));
  for (auto& m : members) want.push_back(m.code);
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);

  fs::path out = home.root() / "out";
  fs::create_directories(out);
  auto r = extract_zip((work / "tool.zip").string(), out.string(), kCapForTests);
  ASSERT_TRUE(r.ok()) << r.error();
  for (auto& [file, data] : originals) EXPECT_TRUE(read_file(out / file) == data) << file;

  // unzip reads Deflate64 too: the two readers agree.
  fs::path by_unzip = home.root() / "unzip";
  run_ok({"unzip", "-q", "-o", (work / "tool.zip").string(), "d64.bin", "-d", by_unzip.string()},
         work);
  EXPECT_TRUE(read_file(by_unzip / "d64.bin") == read_file(out / "d64.bin"));

  std::string z = payload(300000, 99), x = payload(250000, 98), s = "small stored member";
  std::string lz = payload(200000, 97);
  // The fifth value is the member's flags: bit 1 on an LZMA member says that its data ends with an
  // end-of-stream marker.
  write_file(work / "lib.zip", build_zip({{"zstd.bin", 93, z, zstd(z)},
                                          {"xz.bin", 95, x, xz(x)},
                                          {"dir/", 0, "", ""},
                                          {"dir/stored.txt", 0, s, s},
                                          {"dir/lzma-eos.bin", 14, lz, zip_lzma(lz), 2},
                                          {"empty.bin", 8, "", raw_deflate("")}}));
  r = extract_zip((work / "lib.zip").string(), out.string(), kCapForTests);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(read_file(out / "zstd.bin") == z);
  EXPECT_TRUE(read_file(out / "xz.bin") == x);
  EXPECT_EQ(read_file(out / "dir/stored.txt"), s);
  EXPECT_TRUE(read_file(out / "dir/lzma-eos.bin") == lz);
  EXPECT_TRUE(fs::exists(out / "empty.bin"));
}

TEST(Zip, HostileNamesLandInside) {
  TempHome home;
  // Three levels deep, so that the climbing names would still land under home.root(): "../../x" at
  // a/x, and the one with three ".." at v.
  fs::path dest = home.root() / "a" / "b" / "dest";
  fs::create_directories(dest);
  write_file(home.root() / "hostile.zip", build_zip({{"../../x", 0, "1", "1"},
                                                     {"/abs/y", 0, "2", "2"},
                                                     {"C:\\z\\w", 0, "3", "3"},
                                                     {"..\\..\\..\\v", 0, "4", "4"}}));
  auto r = extract_zip((home.root() / "hostile.zip").string(), dest.string(), kCapForTests);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(dest / "x"), "1");
  EXPECT_EQ(read_file(dest / "abs/y"), "2");
  EXPECT_EQ(read_file(dest / "z/w"), "3");
  EXPECT_EQ(read_file(dest / "v"), "4");
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(home.root()))
    if (e.is_regular_file()) ++files;
  EXPECT_EQ(files, 5u);  // the four members and the archive, nothing elsewhere
}

TEST(Zip, ExistingLinkIsNotFollowed) {
  TempHome home;
  fs::path dest = home.root() / "dest";
  fs::create_directories(dest);
  write_file(home.root() / "victim", "keep");
  // The link has the member's name, so opening dest/f for writing in the ordinary way would
  // overwrite the victim.
  fs::create_symlink(home.root() / "victim", dest / "f");
  write_file(home.root() / "l.zip", build_zip({{"f", 0, "evil", "evil"}}));
  auto r = extract_zip((home.root() / "l.zip").string(), dest.string(), kCapForTests);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("创建文件失败: ")) << r.error();
  EXPECT_EQ(read_file(home.root() / "victim"), "keep");
}

TEST(Zip, Failures) {
  TempHome home;
  std::string data = payload(50000, 5);
  std::string deflated = raw_deflate(data);
  struct Case {
    const char* name;
    std::string archive;
    std::string error;
    // Two members of 50000 bytes each fit under the last case's cap of 80000, but their sum of
    // 100000 doesn't, so the cap has to count across members.
    uint64_t cap = kCapForTests;
  } cases[] = {
      {"not a zip", "just some bytes that are not an archive",
       "读取ZIP失败: invalid Zip archive: could not find the central directory end"},
      {"bad checksum", build_zip({{"f", 8, data, deflated, 0, -1, 1234}}),
       "解压写入失败: invalid checksum"},
      {"unsupported method", build_zip({{"f", 98, "x", "x"}}),
       "读取ZIP条目失败: unsupported compression method 98"},
      {"encrypted", build_zip({{"f", 0, "x", "x", 1}}),
       "读取ZIP条目失败: encrypted entries are not supported"},
      {"larger than stated", build_zip({{"f", 8, data, deflated, 0, 1000}}),
       "解压写入失败: entry is larger than its stated size"},
      {"smaller than stated", build_zip({{"f", 8, data, deflated, 0, 60000}}),
       "解压写入失败: entry is smaller than its stated size"},
      {"cut short", build_zip({{"f", 8, data, deflated.substr(0, 100)}}),
       "解压写入失败: unexpected end of the deflate stream"},
      {"over the cap", build_zip({{"a", 0, data, data}, {"b", 0, data, data}}),
       "解压写入失败: 解压数据超过上限 (80000 字节)", 80000},
  };
  int n = 0;
  for (auto& c : cases) {
    fs::path zip = home.root() / ("case" + std::to_string(n) + ".zip");
    // Only this line advances `n`, so an archive and its output folder share a number and no case
    // sees another's files.
    fs::path dest = home.root() / ("out" + std::to_string(n++));
    fs::create_directories(dest);
    write_file(zip, c.archive);
    auto r = extract_zip(zip.string(), dest.string(), c.cap);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  auto missing =
      extract_zip((home.root() / "nope.zip").string(), home.root().string(), kCapForTests);
  EXPECT_EQ(missing.error(), "打开压缩包失败: No such file or directory (os error 2)");
}

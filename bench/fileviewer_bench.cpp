// The file viewer's reading, GBK decoding and saving, each against a bare peer in the same run:
//   BM_FvReadFile   (the command, 2 MiB UTF-8)   vs BM_ReadAndGUtf8Validate (read(2) + GLib)
//   BM_GbkDecode    (our table codec, 2 MiB GBK)  vs BM_IconvGb18030 (glibc iconv to UTF-8)
//   BM_FvWriteFile  (the command, 2 MiB UTF-8)   vs BM_WriteFsync (write(2) + fsync)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fileviewer/encoding.h"
#include "framework/headless.h"
#include "shell/dispatcher.h"

using namespace velmaro;

namespace {

// Measures reading, GBK decoding and saving in the file viewer beside plain system or library
// calls doing comparable work. The benchmarks share one text of at most this many bytes, built on
// first use, and its GBK form derived from it. The two command benchmarks go through call(), which
// runs the handler directly on the calling thread with arguments parsed before the loop. Rates are
// computed from the size of the input, so the two sides of a pair can be compared directly.
constexpr size_t kSize = 2 * 1024 * 1024;

// Source-like text with Chinese comments, cut to 2 MiB at a character boundary.
const std::string& utf8_text() {
  static const std::string text = [] {
    const std::string line =
        "    // 计算每个窗口的位置并保存到配置文件中 (window placement)\n"
        "    int width = monitor.width - margin * 2; /* 宽度 */\n";
    std::string s;
    while (s.size() < kSize) s += line;
    s.resize(kSize);
    // The first cut can split a character. If it leaves two of the three bytes of a Chinese
    // character, this drops those two, since a broken tail would make the text invalid UTF-8.
    s.resize(kSize - velmaro::fileviewer::incomplete_utf8_tail(s));
    return s;
  }();
  return text;
}

const std::string& gbk_bytes() {
  // The result is dereferenced at once, so the sample text must hold only characters that GBK can
  // encode.
  static const std::string bytes = *velmaro::fileviewer::encode_gbk(utf8_text());
  return bytes;
}

std::string temp_file(const char* name, const std::string& bytes) {
  std::string p = (std::filesystem::temp_directory_path() / name).string();
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // the path is returned.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// Runs the command's handler as the dispatcher does, on an argument payload parsed once: the
// bridge's JSON parsing and the payload's hand-over are not what is measured.
Answer call(framework::HeadlessApp& app, const std::string& name, const Payload& payload) {
  // The name must belong to a registered command, because the pointer is used without a test.
  const shell::Command* cmd = shell::find_command(name);
  Args args(cmd->name, payload);
  shell::Call c{cmd->name, args, app, nullptr};
  return cmd->run(c);
}

void BM_FvReadFile(benchmark::State& state) {
  framework::HeadlessApp app;
  std::string p = temp_file("velmaro-bench-read.txt", utf8_text());
  Payload args = *Payload::parse(Json{{"path", p}}.dump());
  for (auto _ : state) {
    Answer a = call(app, "fv_read_file", args);
    if (!a.ok()) state.SkipWithError(a.error.c_str());
    benchmark::DoNotOptimize(a);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8_text().size()));
}

void BM_ReadAndGUtf8Validate(benchmark::State& state) {
  std::string p = temp_file("velmaro-bench-read.txt", utf8_text());
  // Allocated once and reused. The text is never longer than kSize, so the whole file fits.
  std::string buf(kSize, '\0');
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = ::read(fd, buf.data(), buf.size());
    ::close(fd);
    // Passing n as the length means the buffer needs no terminating zero.
    bool ok = g_utf8_validate(buf.data(), n, nullptr);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8_text().size()));
}

void BM_GbkDecode(benchmark::State& state) {
  const std::string& in = gbk_bytes();
  for (auto _ : state) {
    auto d = velmaro::fileviewer::decode(in, velmaro::fileviewer::Encoding::Gbk);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_IconvGb18030(benchmark::State& state) {
  const std::string& in = gbk_bytes();
  // GB18030 extends GBK, so this converter reads the same bytes.
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  for (auto _ : state) {
    // Twice the input is always enough: a two-byte GBK character becomes at most three bytes of
    // UTF-8, and ASCII stays at one.
    std::string out(in.size() * 2, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    // The descriptor is reused, so this call with null buffers puts it back into its initial state
    // before each conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1))
      state.SkipWithError("iconv failed");
    // dst_left counts the unused bytes. Two Chinese characters take 4 bytes in and get 8 bytes of
    // room; 6 are written, 2 are left, and the string shrinks to 6.
    out.resize(out.size() - dst_left);
    benchmark::DoNotOptimize(out);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_FvWriteFile(benchmark::State& state) {
  framework::HeadlessApp app;
  std::string p = (std::filesystem::temp_directory_path() / "velmaro-bench-save.txt").string();
  // The JSON, including the 2 MiB of content, is built and parsed here, before timing starts.
  Payload args =
      *Payload::parse(Json{{"path", p}, {"content", utf8_text()}, {"encoding", "utf-8"}}.dump());
  for (auto _ : state) {
    Answer a = call(app, "fv_write_file", args);
    if (!a.ok()) state.SkipWithError(a.error.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8_text().size()));
}

void BM_WriteFsync(benchmark::State& state) {
  std::string p = (std::filesystem::temp_directory_path() / "velmaro-bench-plain.txt").string();
  const std::string& bytes = utf8_text();
  for (auto _ : state) {
    // O_TRUNC empties the file left by the previous iteration, so each one writes the full text
    // again.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ::fsync(fd);
    ::close(fd);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_FvReadFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndGUtf8Validate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GbkDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconvGb18030)->Unit(benchmark::kMicrosecond);
// Saving is judged by wall-clock time, because waiting for the disk in fsync uses almost no CPU
// time.
BENCHMARK(BM_FvWriteFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();

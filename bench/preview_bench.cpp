// The preview scheme's answers, each against a bare peer in the same run:
//   BM_Serve64MiB   (the handler, a 64 MiB file)      vs BM_Read64MiB (open + read(2) of it)
//   BM_ServeGbkPage (the handler, a 5 MiB GBK page)   vs BM_ReadAndDecodeGbk (read(2) + the codec)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fileviewer/encoding.h"
#include "html_preview/html_preview.h"

using namespace velmaro;

namespace {

// The static is filled by the first call and kept, so every caller gets the same folder. The
// process id in the name keeps two runs at once apart, and main removes the folder at the end.
const std::string& folder() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("velmaro-preview-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

std::string make_file(const char* name, const std::string& bytes) {
  std::string p = folder() + "/" + name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// The file is exactly kPreviewFileLimit bytes long, so the handler has to accept a file right at
// the limit; any status but 200 marks the benchmark as failed.
const std::string& big_file() {
  static const std::string p =
      make_file("big.bin", std::string(html_preview::kPreviewFileLimit, 'x'));
  return p;
}

// The 5 MiB are counted in UTF-8, before the encoding. The file on disk is smaller, since a
// Chinese character takes three bytes in UTF-8 and two in GBK.
const std::string& gbk_page() {
  static const std::string p = [] {
    const std::string line = "<p>计算每个窗口的位置并保存到配置文件中 (window placement)</p>\n";
    std::string text = "<!doctype html><meta charset=gbk>\n";
    while (text.size() < 5u * 1024 * 1024) text += line;
    return make_file("page.html", *fileviewer::encode_gbk(text));
  }();
  return p;
}

// The static grants the root once, however often the library calls the benchmark functions. The
// window name has to match the one serve() puts in its requests.
void allow() {
  static const bool once = html_preview::fv_preview_allow_root("bench", folder()).ok();
  if (!once) std::abort();
}

// The path is put after a slash even when it is absolute: /tmp/a is asked for as //tmp/a.
framework::SchemeResponse serve(const std::string& path) {
  framework::SchemeRequest r;
  r.path = "/" + path;
  r.window = "bench";
  return html_preview::handle_fvasset_request(r);
}

// A read may return fewer bytes than asked for, so the loop goes on from where the last one ended.
// Each call allocates a new buffer, and that is part of the measured time.
std::vector<uint8_t> read_all(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<uint8_t> out(std::filesystem::file_size(path));
  size_t have = 0;
  while (have < out.size()) {
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  return out;
}

void BM_Serve64MiB(benchmark::State& state) {
  allow();
  big_file();  // made before the clock runs
  for (auto _ : state) {
    auto r = serve(big_file());
    if (r.status != 200) state.SkipWithError("not served");
    benchmark::DoNotOptimize(r.body->data());
  }
}

void BM_Read64MiB(benchmark::State& state) {
  big_file();
  for (auto _ : state) benchmark::DoNotOptimize(read_all(big_file()).data());
}

void BM_ServeGbkPage(benchmark::State& state) {
  allow();
  gbk_page();
  for (auto _ : state) {
    auto r = serve(gbk_page());
    // A 200 would not show that the page was converted; the charset in the content type does.
    if (r.content_type != "text/html; charset=utf-8") state.SkipWithError("not re-encoded");
    benchmark::DoNotOptimize(r.body->data());
  }
}

void BM_ReadAndDecodeGbk(benchmark::State& state) {
  gbk_page();
  for (auto _ : state) {
    auto bytes = read_all(gbk_page());
    auto d = fileviewer::decode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        fileviewer::Encoding::Gbk);
    benchmark::DoNotOptimize(d.text.data());
  }
}

}  // namespace

BENCHMARK(BM_Serve64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeGbkPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndDecodeGbk)->Unit(benchmark::kMillisecond);

// Written out instead of BENCHMARK_MAIN so that the folder can be removed after the last
// benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(folder());
  return 0;
}

// Engine installation from a loopback HTTP server: downloads with their retries and checks, the
// progress events, 7z unpacking through a real 7-Zip and the executable lookup.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "engine/engine_manager.h"
#include "engine/install.h"
#include "engine/protocols.h"
#include "engine_test_util.h"
#include "loopback_server.h"
#include "platform/process.h"
#include "zip_support.h"

using namespace velmaro;
using namespace velmaro::engine;
using namespace velmaro::engine::testing;

namespace {

// Drives the installer against a loopback server, from single helpers up to a complete
// engine_start, and inspects the files, events and error texts it leaves. Tests that go through
// engine_start publish the server's address with point_downloads_at, which has to happen after
// TempHome, whose constructor clears that variable, and before the start. Tests of
// download_engine_file pass the full URL and skip this step. Permission bits are checked apart
// from existence, since neither HTTP nor the test archives supply an execute bit.
bool executable(const fs::path& p) {
  struct stat sb;
  return ::stat(p.c_str(), &sb) == 0 && (sb.st_mode & S_IXUSR);
}

// Serves files by name below the download path; anything else is a 404.
struct Files {
  // Guards the map while the server looks up replies for its requests.
  std::mutex mu;
  std::map<std::string, HttpReply> replies;
  HttpReply operator()(const HttpRequest& req) {
    std::lock_guard lock(mu);
    auto slash = req.path.rfind('/');
    // Only the last path segment is compared, so "/b/engines/stockfish.7z" finds the entry
    // "stockfish.7z" whatever folder the engine asks in.
    auto it = replies.find(req.path.substr(slash + 1));
    if (it == replies.end()) return HttpReply{404, "no such file"};
    return it->second;
  }
};

// The base path of downloads, as the engine builds it from ENGINE_DOWNLOAD_BASE_URL.
std::string point_downloads_at(const LoopbackServer& server) {
  ::setenv("ENGINE_DOWNLOAD_BASE_URL", (server.origin() + "/").c_str(), 1);
  return download_base();
}

}  // namespace

TEST(Install, DownloadBase) {
  TempHome home;
  ::setenv("ENGINE_DOWNLOAD_BASE_URL", "  https://mirror.example.org//  ", 1);
  std::string base = download_base();
  EXPECT_TRUE(base.starts_with("https://mirror.example.org/")) << base;
  EXPECT_TRUE(base.ends_with("/engines")) << base;
  EXPECT_EQ(base.find("//", 8), std::string::npos) << base;
  ::setenv("ENGINE_DOWNLOAD_BASE_URL", "   ", 1);
  std::string fallback = download_base();
  ::unsetenv("ENGINE_DOWNLOAD_BASE_URL");
  // The first value was read while the variable held only spaces, this one with it unset; blank
  // has to mean the same as unset.
  EXPECT_EQ(fallback, download_base());
  // From the first slash after the host on, both bases are equal: the variable changes the server,
  // not the path below it.
  EXPECT_EQ(fallback.substr(fallback.find("/", 8)), base.substr(base.find("/", 8)));
}

// The last extension gives way to ".7z.part", even for a ZIP, and a name without one just gains
// it. The dot in "/e.d/7zr" belongs to the folder and must not be cut at.
TEST(Install, PartPathsAndAllowedUrls) {
  EXPECT_EQ(part_path("/e/pikafish.7z"), "/e/pikafish.7z.part");
  EXPECT_EQ(part_path("/e/katago.zip"), "/e/katago.7z.part");
  EXPECT_EQ(part_path("/e/7zr"), "/e/7zr.7z.part");
  EXPECT_EQ(part_path("/e.d/7zr"), "/e.d/7zr.7z.part");
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {{"https://cdn.example.com/a.7z", true},
               {"http://127.0.0.1:8080/a", true},
               {"http://localhost/a", true},
               {"http://[::1]:9/a", true},
               {"http://example.com/a.7z", false},
               {"http://127.0.0.1.example.com/a", false},
               {"ftp://127.0.0.1/a", false},
               {"file:///etc/passwd", false},
               {"not a url", false},
               {"HTTPS://CDN.EXAMPLE.COM/a", true}};
  for (auto& c : cases) EXPECT_EQ(download_url_allowed(c.url), c.ok) << c.url;
}

TEST(Install, LookupOrderAndLegacyLayouts) {
  TempHome home;
  fs::path e = home.engines();
  EXPECT_EQ(find_engine_exe(EngineKind::Pikafish), std::nullopt);
  // Files are added from the lowest priority to the highest and the earlier ones stay, so each new
  // answer proves that the added place wins over those before it.
  write_file(e / "pikafish-bmi2", "root");
  EXPECT_EQ(find_engine_exe(EngineKind::Pikafish), (e / "pikafish-bmi2").string());
  write_file(e / "pikafish/pikafish-bmi2", "legacy");
  EXPECT_EQ(find_engine_exe(EngineKind::Pikafish), (e / "pikafish/pikafish-bmi2").string());
  write_file(e / "pikafish/Linux/pikafish-bmi2", "primary");
  EXPECT_EQ(find_engine_exe(EngineKind::Pikafish), (e / "pikafish/Linux/pikafish-bmi2").string());
  write_file(e / "katago/katago", "k");
  EXPECT_EQ(find_engine_exe(EngineKind::KataGo), (e / "katago/katago").string());

  ::setenv("LOCALAPPDATA", "", 1);
  EXPECT_EQ(engines_dir().error(), "无法获取资源目录: 本地应用数据目录不可用");
  // The KataGo file placed above is still on disk; the lookup turns the missing data folder into
  // "not found" instead of passing on the error.
  EXPECT_EQ(find_engine_exe(EngineKind::KataGo), std::nullopt);
}

// The whole first start: 7zr, then the engine, verified, unpacked and started.
TEST(Install, StockfishFromLoopbackServer) {
  TempHome home;
  std::string archive =
      make_7z(home.root() / "pack",
              {{"Linux/stockfish", "#!/bin/sh\nexec " + std::string(kStockfish) + "\n"},
               {"Linux/noise.bin", random_bytes(20000, 1)}});
  Files files;
  files.replies["7zr"] = HttpReply{200, read_file(k7zz), true, std::nullopt, 8, 60};
  files.replies["stockfish.7z"] = HttpReply{200, archive, true, std::nullopt, 4, 80};
  // Files holds a mutex and cannot be copied, so the server gets a reference. Being declared
  // earlier, it also outlives the server.
  LoopbackServer server(std::ref(files));
  std::string base = point_downloads_at(server);

  EngineManager m;
  RecordingEvents events;
  auto r = engine_start(m, events, "stockfish-engine", "stockfish");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(events.phases(), (std::vector<std::string>{
                                 "7zr:downloading", "7zr:verifying", "stockfish:downloading",
                                 "stockfish:verifying", "stockfish:extracting", "stockfish:done"}));
  for (auto& e : events.events()) {
    EXPECT_EQ(e.name, "engine-download-progress");
    const Json& p = e.payload;
    if (p["phase"] == "downloading") {
      uint64_t total = p["engine"] == "7zr" ? fs::file_size(k7zz) : archive.size();
      EXPECT_EQ(p["total"], total);
      EXPECT_LE(p["percent"].get<int>(), 100);
      // Integer division rounds down, so 100 appears only once the last byte is in: 9999 of 10000
      // bytes is still 99.
      EXPECT_EQ(p["percent"], p["downloaded"].get<uint64_t>() * 100 / total);
    } else {
      EXPECT_FALSE(p.contains("downloaded"));
      // Phases other than downloading have no byte counts and a fixed percentage, 0 for extracting
      // and 100 for verifying and done.
      EXPECT_EQ(p["percent"], p["phase"] == "extracting" ? 0 : 100);
    }
  }
  EXPECT_EQ(server.count("GET", "/7zr"), 1);
  EXPECT_EQ(server.count("GET", "/stockfish.7z"), 1);
  // The base without the server's origin is the path prefix that the first request must carry.
  EXPECT_EQ(server.requests().front().path.substr(0, base.size() - server.origin().size()),
            base.substr(server.origin().size()));

  fs::path e = home.engines();
  // The download brings no file mode and make_7z packs the script without an execute bit, so the
  // installer has to set both.
  EXPECT_TRUE(executable(e / "7zr"));
  EXPECT_TRUE(executable(e / "stockfish/Linux/stockfish"));
  EXPECT_FALSE(fs::exists(e / "stockfish.7z"));  // deleted after a good unpack
  for (auto& entry : fs::directory_iterator(e))
    EXPECT_FALSE(entry.path().string().ends_with(".part"));

  auto move = engine_chess_move(m, "stockfish-engine", {"e2e4"}, 100);
  EXPECT_TRUE(move.ok()) << move.error();
  engine_stop(m, "stockfish-engine");

  // Installed now: the next start downloads nothing and says nothing.
  RecordingEvents quiet;
  ASSERT_TRUE(engine_start(m, quiet, "stockfish-engine", "stockfish").ok());
  EXPECT_TRUE(quiet.events().empty());
  engine_stop(m, "stockfish-engine");
}

// KataGo comes as a ZIP; 7zr cannot read those, so it must not be asked to test one even when
// another engine has brought it in.
TEST(Install, KataGoZipIsNotTestedWith7zr) {
  TempHome home;
  fs::path marker = home.root() / "7zr-ran";
  // Any run of this 7zr leaves the marker file and fails, so a wrong call shows up twice.
  write_script(home.engines() / "7zr", "touch '" + marker.string() + "'\nexit 2\n");
  std::string wrapper = "#!/bin/sh\nexec " + std::string(kGnuGo) + " --mode gtp --level 1\n";
  std::string noise = random_bytes(10000, 2);
  Files files;
  // One entry is deflated, one stored as it is, and a folder stands between them, so the unpacker
  // meets all three kinds. There is no default_gtp.cfg in the archive, and the start has to
  // succeed without it.
  files.replies["katago.zip"] =
      HttpReply{200, build_zip({{"katago", 8, wrapper, raw_deflate(wrapper)},
                                {"docs/", 0, "", ""},
                                {kKataGoModel, 0, noise, noise}})};
  LoopbackServer server(std::ref(files));
  point_downloads_at(server);

  EngineManager m;
  RecordingEvents events;
  auto r = engine_start(m, events, "go-engine", "katago");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(fs::exists(marker));
  auto phases = events.phases();
  ASSERT_GE(phases.size(), 3u);
  // The reply comes without delay, so progress events for the download may or may not appear; only
  // the last three phases are certain.
  EXPECT_EQ(std::vector<std::string>(phases.end() - 3, phases.end()),
            (std::vector<std::string>{"katago:verifying", "katago:extracting", "katago:done"}));
  EXPECT_TRUE(fs::exists(home.engines() / "katago.zip"));  // only Stockfish's archive goes
  EXPECT_TRUE(engine_go_move(m, "go-engine", "white", {"B D4"}).ok());
  engine_stop(m, "go-engine");
}

TEST(Install, DownloadFailures) {
  std::string good = random_bytes(10000, 3);
  // The cases separate what is retried from what is not. A 404, a short body or a wrong size costs
  // another attempt, while a complete 1024-byte reply is refused at once as an error page.
  struct Case {
    const char* name;
    std::vector<HttpReply> gets;  // per attempt; the last one repeats
    std::optional<HttpReply> head;
    int attempts_seen;
    std::string error;  // "{url}" stands for the file's URL; empty: the download succeeds
  } cases[] = {
      {"404 with a page",
       {HttpReply{404, "  not here  "}},
       std::nullopt,
       3,
       "下载失败（已重试 3 次）: HTTP 404 — "
       "{url}。请确认该文件已上传到当前环境的存储桶\n服务端返回: not here"},
      {"404 empty",
       {HttpReply{404, ""}},
       std::nullopt,
       3,
       "下载失败（已重试 3 次）: HTTP 404 — {url}。请确认该文件已上传到当前环境的存储桶"},
      {"1 KiB page",
       {HttpReply{200, std::string(1024, 'x')}},
       std::nullopt,
       1,
       "下载内容异常: {url} 仅 1024 "
       "字节，疑似错误响应而非真实文件，已清理。请确认该文件已上传到当前环境的存储桶。"},
      {"cut short, then whole",
       {HttpReply{200, good, true, 6000}, HttpReply{200, good}},
       std::nullopt,
       2,
       ""},
      {"size differs from HEAD",
       {HttpReply{200, good, false, std::nullopt, 5, 60}},
       HttpReply{200, std::string(5000, 'h')},
       3,
       "下载失败（已重试 3 次）: 大小校验失败: 期望 5000 字节，实际 10000 字节"},
      {"no Content-Length",
       {HttpReply{200, good, false, std::nullopt, 5, 70}},
       HttpReply{200, "", false},
       1,
       ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    std::mutex mu;
    int gets = 0;
    LoopbackServer server([&](const HttpRequest& req) {
      std::lock_guard lock(mu);
      // Without a reply of its own a case answers HEAD with 404, and the download has to go on
      // without a size known beforehand.
      if (req.method == "HEAD") return c.head.value_or(HttpReply{404, ""});
      // The index stops at the last reply: with two of them, the attempts get 0, 1, 1.
      size_t i = std::min<size_t>(gets++, c.gets.size() - 1);
      return c.gets[i];
    });
    std::string url = server.origin() + "/b/engines/stockfish.7z";
    fs::path target = home.engines() / "stockfish.7z";
    // A partial file from an earlier run must neither end up in the new download nor survive it.
    write_file(home.engines() / "stockfish.7z.part", "left over");
    RecordingEvents events;
    auto r = download_engine_file(url, target.string(), "stockfish", std::nullopt, events);
    EXPECT_EQ(server.count("GET", "/stockfish.7z"), c.attempts_seen);
    EXPECT_FALSE(fs::exists(home.engines() / "stockfish.7z.part"));
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      // Comparing inside EXPECT_TRUE keeps 10000 random bytes out of the failure message.
      EXPECT_TRUE(read_file(target) == good);
    } else {
      ASSERT_FALSE(r.ok());
      std::string want = c.error;
      // The server's port is known only at run time, so the five characters of the placeholder are
      // replaced here.
      if (auto at = want.find("{url}"); at != std::string::npos) want.replace(at, 5, url);
      EXPECT_EQ(r.error(), want);
      EXPECT_FALSE(fs::exists(target));
    }
    bool saw_downloading = false;
    for (auto& e : events.events()) {
      if (e.payload["phase"] != "downloading") continue;
      saw_downloading = true;
      // In the case with a differing size, HEAD promises 5000 bytes and 10000 arrive, which would
      // be 200 percent without a cap.
      EXPECT_LE(e.payload["percent"].get<int>(), 100);
      if (std::string(c.name) == "no Content-Length") {
        // With no length to divide by, total and percent both stay at 0.
        EXPECT_EQ(e.payload["total"], 0);
        EXPECT_EQ(e.payload["percent"], 0);
      }
    }
    // Only a reply sent in delayed chunks lasts long enough to make a progress event certain.
    if (c.gets.front().chunk_delay_ms) {
      EXPECT_TRUE(saw_downloading);
    }
  }
}

TEST(Install, ArchiveThat7zRejectsIsRetriedThenRefused) {
  TempHome home;
  fs::path tool = home.engines() / "7zr";
  place_program(k7zz, tool);
  // 8192 bytes are enough to pass as a real file, so the refusal comes from the 7z test, which
  // runs because a tool path is given below.
  LoopbackServer server([&](const HttpRequest&) { return HttpReply{200, random_bytes(8192, 4)}; });
  RecordingEvents events;
  std::string url = server.origin() + "/b/engines/pikafish.7z";
  auto r = download_engine_file(url, (home.engines() / "pikafish.7z").string(), "pikafish",
                                tool.string(), events);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("下载失败（已重试 3 次）: 7z 文件校验失败: ")) << r.error();
  EXPECT_EQ(server.count("GET", "/pikafish.7z"), 3);
  EXPECT_FALSE(fs::exists(home.engines() / "pikafish.7z"));
  EXPECT_FALSE(fs::exists(home.engines() / "pikafish.7z.part"));
}

TEST(Install, StalledServerFailsInsteadOfHanging) {
  TempHome home;
  LoopbackServer server([&](const HttpRequest& req) {
    if (req.method == "HEAD") return HttpReply{200, std::string(10000, 'x')};
    // The pause of 2500 ms is longer than the one second of low speed allowed below, so the
    // transfer is given up in the middle.
    return HttpReply{200, std::string(10000, 'x'), true, std::nullopt, 1, 2500};
  });
  RecordingEvents events;
  DownloadSettings quick;
  quick.low_speed_seconds = 1;
  // A single attempt keeps the test short, and the count in the error message follows it.
  quick.attempts = 1;
  auto r = download_engine_file(server.origin() + "/b/engines/stockfish.7z",
                                (home.engines() / "stockfish.7z").string(), "stockfish",
                                std::nullopt, events, quick);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("下载失败（已重试 1 次）: 下载数据失败: ")) << r.error();
}

// An archive that is already there is unpacked without a download; one without the executable
// fails after "done".
TEST(Install, ArchiveWithoutTheExecutable) {
  TempHome home;
  // With 7zr and the archive both in place nothing needs fetching, and the phases below confirm
  // that no download began.
  place_program(k7zz, home.engines() / "7zr");
  write_file(home.engines() / "pikafish.7z",
             make_7z(home.root() / "pack", {{"Linux/readme.txt", "no engine in here"}}));
  RecordingEvents events;
  auto r = ensure_engine(EngineKind::Pikafish, events);
  EXPECT_EQ(r.error(), "引擎解压后未找到可执行文件: pikafish-bmi2");
  EXPECT_EQ(events.phases(), (std::vector<std::string>{"pikafish:extracting", "pikafish:done"}));
  EXPECT_TRUE(fs::exists(home.engines() / "pikafish/Linux/readme.txt"));
  // The archive stays although the start cannot use it.
  EXPECT_TRUE(fs::exists(home.engines() / "pikafish.7z"));
}

TEST(Install, SevenZipArchivesAreCheckedBeforeUnpacking) {
  TempHome home;
  fs::path tool = home.engines() / "7zr";
  place_program(k7zz, tool);

  // A member that is a symbolic link (to a file outside) is refused and nothing is unpacked.
  fs::path scratch = home.root() / "pack";
  write_file(scratch / "in/Linux/stockfish", "x");
  fs::create_symlink("/etc/passwd", scratch / "in/Linux/passwd");
  platform::RunOptions o;
  // The -snl switch stores the link as a link; without it the archive would hold the contents of
  // the target and there would be nothing to refuse.
  o.spawn.argv = {k7zz, "a", "-snl", (scratch / "links.7z").string(), "Linux"};
  o.spawn.cwd = (scratch / "in").string();
  ASSERT_TRUE(platform::run(o)->status.success());
  fs::path dest = home.root() / "dest";
  fs::create_directories(dest);
  auto r = extract_7z(tool.string(), (scratch / "links.7z").string(), dest.string());
  EXPECT_EQ(r.error(), "7zr 解压失败: 压缩包含符号链接: Linux/passwd");
  // The ordinary member beside the link must not be unpacked either.
  EXPECT_TRUE(fs::is_empty(dest));

  std::string big = make_7z(home.root() / "pack2", {{"Linux/a", std::string(100000, 'a')}});
  write_file(home.root() / "big.7z", big);
  // The limit counts unpacked bytes: 100000 equal letters pack into far less than 50000 bytes but
  // would exceed it on disk.
  r = extract_7z(tool.string(), (home.root() / "big.7z").string(), dest.string(), 50000);
  EXPECT_EQ(r.error(), "7zr 解压失败: 解压数据超过上限 (50000 字节)");
  EXPECT_TRUE(fs::is_empty(dest));

  // The same archive unpacks under the default limit, so the refusal before came from the limit
  // and not from the file.
  r = extract_7z(tool.string(), (home.root() / "big.7z").string(), dest.string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(dest / "Linux/a"), std::string(100000, 'a'));
}

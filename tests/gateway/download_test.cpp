// Downloading installers and their signatures from a loopback server: the gateway installer's
// events, the address rule, and the old installer kept whenever the new one does not arrive
// whole; the update installer in the temporary folder, its progress paced, nothing left on failure.
#include <regex>

#include "common/text.h"
#include "engine/loopback_server.h"
#include "fixture.h"

using namespace velmaro;
using namespace velmaro::gateway;
using namespace velmaro::gwtest;
using velmaro::engine::testing::HttpReply;
using velmaro::engine::testing::HttpRequest;
using velmaro::engine::testing::LoopbackServer;

namespace {

// A loopback server plays the download host while two fixtures record what the downloader reports
// and look at the files it leaves. InstallerDownload keeps events as text and knows the fixed
// destination; UpdateDownload keeps pairs of received and total bytes and lists the temporary
// folder. Both hand their own clock to the system ops, and both clear their record before each
// download, so a test can run several in a row. The bodies come from a formula, 7, 138, 18 and so
// on, that repeats after 251 bytes, so a lost or doubled block of a power-of-two size shows up in
// the comparison.
std::string bytes(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + 7) % 251);
  return out;
}

class InstallerDownload : public GatewayTest {
 protected:
  void SetUp() override {
    // The base has to run first: it makes the test's folder, from which install_dir() below is
    // built, and points the environment into it.
    GatewayTest::SetUp();
    ops_ = platform::make_linux_system_ops({.clock = &clock_});
    dest_ = install_dir() + "/installers/gateway-installer.exe";
  }
  Expected<std::string> download(const std::string& url, platform::DownloadLimits limits = {}) {
    events_.clear();
    // Percents are stored as bare numbers, so a test can turn the entries between the start and
    // the complete event back into integers.
    DownloadEvents ev{[this](const std::string& d) { events_.push_back("start " + d); },
                      [this](const std::string& d) { events_.push_back("complete " + d); },
                      [this](int p) { events_.push_back(std::to_string(p)); }};
    return download_installer(context(*ops_), url, ev, limits);
  }
  // These names have to spell the same place as dest_, which is built from install_dir(), or the
  // tests would guard files the download never touches.
  void old_installer() {
    put("local/Velmaro/installers/gateway-installer.exe", "old installer");
    put("local/Velmaro/installers/gateway-installer.exe.sig", "old signature");
  }
  // Needs old_installer() to have run. It also checks that no part file is left, so a failed
  // download must have cleaned up after itself.
  void expect_old_kept() {
    EXPECT_EQ(slurp(dest_), "old installer");
    EXPECT_EQ(slurp(dest_ + ".sig"), "old signature");
    EXPECT_FALSE(exists(dest_ + ".part"));
    EXPECT_FALSE(exists(dest_ + ".sig.part"));
  }

  // Declared before ops_, which holds a pointer to it, so that it is destroyed after it.
  FakeClock clock_;
  std::unique_ptr<platform::SystemOps> ops_;
  std::string dest_;
  std::vector<std::string> events_;
};

}  // namespace

TEST_F(InstallerDownload, ArrivesWithItsSignatureAndRisingPercents) {
  const std::string body = bytes(300000), sig = bytes(64);
  for (bool length : {true, false}) {
    SCOPED_TRACE(length ? "with a length" : "without a length");
    // Done in each round, so the second one also starts from old files and not from the result of
    // the first.
    old_installer();
    // A longer part that an interrupted download left behind is cut to the new body.
    put("local/Velmaro/installers/gateway-installer.exe.part", bytes(500000));
    LoopbackServer server([&](const HttpRequest& req) {
      if (req.path.ends_with(".sig")) return HttpReply{200, sig};
      return HttpReply{200, body, length, std::nullopt, 20};
    });
    auto r = download(server.origin() + "/gw/gateway-installer.exe");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, dest_);
    EXPECT_TRUE(slurp(dest_) == body);
    EXPECT_TRUE(slurp(dest_ + ".sig") == sig);
    EXPECT_FALSE(exists(dest_ + ".part"));
    ASSERT_GE(events_.size(), 2u);
    EXPECT_EQ(events_.front(), "start " + dest_);
    EXPECT_EQ(events_.back(), "complete " + dest_);
    std::vector<int> percents;
    // The first and last entries are the start and complete events, so only what lies between them
    // is read as a number.
    for (size_t i = 1; i + 1 < events_.size(); ++i) percents.push_back(std::stoi(events_[i]));
    if (!length) {
      // Without a length there is no total to take a percentage of, so nothing may come between
      // start and complete.
      EXPECT_TRUE(percents.empty());
      continue;
    }
    ASSERT_GE(percents.size(), 2u);
    // Strictly rising, so the same percent is not reported twice however many chunks fall within
    // it.
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
    EXPECT_EQ(percents.back(), 100);
  }
}

TEST_F(InstallerDownload, AFailedDownloadKeepsTheOldInstaller) {
  const std::string body = bytes(100000);
  // Only the start of the message is compared, and it tells which of the two files failed. In the
  // last two cases the installer itself arrives whole, yet the old pair must stay, because a new
  // installer is not accepted without its signature.
  struct Case {
    const char* name;
    HttpReply installer, signature;
    std::string error_prefix;
  } cases[] = {
      {"not found", HttpReply{404, "no such file"}, HttpReply{200, bytes(64)},
       "下载请求失败: HTTP 404"},
      {"body cut short", HttpReply{200, body, true, 5000}, HttpReply{200, bytes(64)}, "下载中断: "},
      {"no signature", HttpReply{200, body}, HttpReply{404, ""}, "签名文件下载请求失败: HTTP 404"},
      {"oversized signature", HttpReply{200, body}, HttpReply{200, bytes(10000)},
       "签名文件写入文件失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    old_installer();
    LoopbackServer server([&](const HttpRequest& req) {
      return req.path.ends_with(".sig") ? c.signature : c.installer;
    });
    auto r = download(server.origin() + "/gateway-installer.exe");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(c.error_prefix)) << r.error();
    expect_old_kept();
    ASSERT_FALSE(events_.empty());
    // The start is reported even when the server then answers 404, so it does not mean that a
    // download is under way.
    EXPECT_EQ(events_.front(), "start " + dest_);
    EXPECT_NE(events_.back(), "complete " + dest_);
  }
}

TEST_F(InstallerDownload, OnlyHttpsAddressesAndRedirects) {
  old_installer();
  // The first address is on the loopback host and is refused all the same, because of its scheme.
  for (const std::string url : {"ftp://127.0.0.1/gateway-installer.exe", "file:///etc/passwd",
                                "http://example.invalid/gateway.exe"}) {
    auto r = download(url);
    EXPECT_EQ(r.error(), "下载请求失败: 不支持的地址 " + url + "（只允许 https）");
    // A refused address is not even announced: unlike a failed request, it gives no start event.
    EXPECT_TRUE(events_.empty());
  }
  // A loopback server sending the client to plain http elsewhere: refused, nothing fetched there.
  LoopbackServer server([&](const HttpRequest& req) {
    if (req.path == "/here") return HttpReply{200, "fine"};
    if (req.path == "/here.sig") return HttpReply{200, bytes(64)};
    // "/local" has six characters, so substr(6) keeps what follows it: "/local" leads to "/here"
    // and "/local.sig" to "/here.sig". Without that suffix the signature request would be answered
    // with the installer's body.
    if (req.path.starts_with("/local"))
      return HttpReply{302, "", true, std::nullopt, 1, 0, "/here" + req.path.substr(6)};
    return HttpReply{302, "", true, std::nullopt, 1, 0, "http://example.invalid/x"};
  });
  auto r = download(server.origin() + "/away");
  EXPECT_EQ(r.error(), "下载请求失败: 不允许重定向到 http://example.invalid/x（只允许 https）");
  // The old pair was written once, before the loop, so it has now outlived four refusals. The
  // redirect followed below is what replaces it.
  expect_old_kept();
  r = download(server.origin() + "/local");  // within the loopback server: followed
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(slurp(dest_), "fine");
}

TEST_F(InstallerDownload, AStalledServerFails) {
  old_installer();
  LoopbackServer server([&](const HttpRequest&) {
    return HttpReply{200, bytes(10000), true, std::nullopt, 1, 2500};
  });
  platform::DownloadLimits quick;
  // The limit has to run out in real time, since FakeClock stands still unless something sleeps on
  // it.
  quick.low_speed_seconds = 1;
  auto r = download(server.origin() + "/gateway-installer.exe", quick);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("下载中断: ")) << r.error();
  expect_old_kept();
}

// Where the old installer cannot be replaced (on Windows: a running gateway holds it; here: a
// folder in its place), the gateway is stopped and the old file deleted before giving up.
TEST_F(InstallerDownload, AnUnreplaceableOldInstallerStopsTheGatewayFirst) {
  fake_tools({"taskkill", "sc"});
  // This test needs the ops that call the Windows tools, so it leaves the fixture's ops_ unused.
  auto tools = platform::make_windows_tools_system_ops({.clock = &clock_});
  // Writing a file below the installer's name turns that name into a folder that is not empty,
  // which neither a rename of a file over it nor a plain delete can clear away.
  put("local/Velmaro/installers/gateway-installer.exe/held", "");
  LoopbackServer server([](const HttpRequest& req) {
    return HttpReply{200, req.path.ends_with(".sig") ? bytes(64) : bytes(1000)};
  });
  DownloadEvents ev{[](const std::string&) {}, [](const std::string&) {}, [](int) {}};
  auto r = download_installer(context(*tools), server.origin() + "/gateway-installer.exe", ev);
  // The error is still that of the replacement, not of the attempts to stop the gateway or to
  // delete the old file.
  EXPECT_EQ(r.error(), "替换旧安装包失败: " + os_error_text(EISDIR));
  // The calls are listed oldest first, so this also fixes the order: the process is killed before
  // the service is told to stop.
  EXPECT_EQ(call_lines(), (std::vector<std::string>{"taskkill /IM gateway-installer.exe /F /T",
                                                    "sc stop quorvel-gateway"}));
  // The waits add up to 2500 ms and pass on the fake clock alone. Only their sum is checked, not
  // where each one falls.
  EXPECT_EQ(clock_.slept(), std::chrono::milliseconds(500 + 1000 + 2 * 500));
  EXPECT_TRUE(exists(dest_ + "/held"));
  EXPECT_FALSE(exists(dest_ + ".part"));
}

namespace {

// Moves on 70 ms every time it is read, as if each body chunk took that long to arrive.
class SteppingClock : public platform::Clock {
 public:
  // The step is added before the time is returned, so the first read gives 70 ms, the second 140
  // ms. Sleeping moves nothing, which leaves the number of reads as the only measure of time.
  std::chrono::steady_clock::time_point now() override {
    ++reads;
    return t_ += std::chrono::milliseconds(70);
  }
  void sleep_for(std::chrono::milliseconds) override {}
  int reads = 0;

 private:
  std::chrono::steady_clock::time_point t_{};
};

class UpdateDownload : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    ops_ = platform::make_linux_system_ops({.clock = &clock_});
  }
  Expected<std::string> download(const std::string& url) {
    progress_.clear();
    return download_update(context(*ops_), url, [this](uint64_t received, uint64_t total) {
      progress_.emplace_back(received, total);
    });
  }
  // Everything the downloads left in the temporary folder.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path("tmp")))
      names.push_back(e.path().filename().string());
    // A folder is listed in no fixed order. Sorted, an installer comes right before its signature,
    // since a name sorts before a longer one that begins with it.
    std::sort(names.begin(), names.end());
    return names;
  }

  SteppingClock clock_;
  std::unique_ptr<platform::SystemOps> ops_;
  std::vector<std::pair<uint64_t, uint64_t>> progress_;
};

}  // namespace

TEST_F(UpdateDownload, LandsInTheTemporaryFolderWithItsSignature) {
  const std::string body = bytes(400000), sig = bytes(64);
  LoopbackServer server([&](const HttpRequest& req) {
    if (req.path == "/d/setup.exe.sig") return HttpReply{200, sig};
    if (req.path == "/d/setup.exe") return HttpReply{200, body, true, std::nullopt, 40};
    return HttpReply{404, ""};
  });
  auto r = download(server.origin() + "/d/setup.exe");
  ASSERT_TRUE(r.ok()) << r.error();
  auto files = temp_files();
  // Exactly two files also means that no part file stayed behind.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(*r, path("tmp") + "/" + files[0]);
  // The name is made during the download, so the test takes it from the folder and checks only its
  // form.
  EXPECT_TRUE(std::regex_match(files[0], std::regex("quorvel_Update_[0-9]{13}\\.exe")));
  EXPECT_EQ(files[1], files[0] + ".sig");
  EXPECT_TRUE(slurp(*r) == body);
  EXPECT_TRUE(slurp(*r + ".sig") == sig);
  // One event per 200 ms of the clock: the first chunk, then every third read.
  ASSERT_GE(progress_.size(), 2u);
  // After an event the next two reads are 70 and 140 ms later, too soon; the third is at 210 ms.
  // Seven reads thus give events at reads 1, 4 and 7, and (7 + 2) / 3 is 3. A further clock read
  // elsewhere in the download would shift this count.
  EXPECT_EQ(progress_.size(), static_cast<size_t>((clock_.reads + 2) / 3));
  for (size_t i = 0; i < progress_.size(); ++i) {
    EXPECT_EQ(progress_[i].second, body.size());
    if (i > 0) {
      // The received bytes must grow from event to event, but the last event need not show the
      // full size, as the final chunks may arrive within the 200 ms.
      EXPECT_LT(progress_[i - 1].first, progress_[i].first);
    }
  }
}

TEST_F(UpdateDownload, AFailureLeavesNothingBehind) {
  const std::string body = bytes(100000);
  // In the last two cases the installer has arrived whole before the signature fails, and it has
  // to be removed as well. The folder must be empty after each case, so leftovers cannot pass from
  // one to the next.
  struct Case {
    const char* name;
    HttpReply installer, signature;
    std::string error_prefix;
  } cases[] = {
      {"not found", HttpReply{404, "no such file"}, HttpReply{200, bytes(64)},
       "下载请求失败: HTTP 404"},
      {"cut half-way", HttpReply{200, body, true, 50000}, HttpReply{200, bytes(64)}, "下载中断: "},
      {"no signature", HttpReply{200, body}, HttpReply{404, ""}, "签名文件下载请求失败: HTTP 404"},
      {"signature cut short", HttpReply{200, body}, HttpReply{200, bytes(64), true, 10},
       "签名文件下载中断: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const HttpRequest& req) {
      return req.path.ends_with(".sig") ? c.signature : c.installer;
    });
    auto r = download(server.origin() + "/setup.exe");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(c.error_prefix)) << r.error();
    EXPECT_EQ(temp_files(), std::vector<std::string>{});
  }
  for (const std::string url : {"http://example.invalid/setup.exe", "file:///etc/passwd"}) {
    // The text is the same as for the gateway installer, and the refusal must not leave even an
    // empty file.
    EXPECT_EQ(download(url).error(), "下载请求失败: 不支持的地址 " + url + "（只允许 https）");
    EXPECT_EQ(temp_files(), std::vector<std::string>{});
  }
}

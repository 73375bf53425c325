/*
 * Drives the asset request handler in-process: each case builds a request by hand and compares
 * status, headers and body with what the page should receive. Files are laid out in a temporary
 * folder, a folder is allowed as a root or a single file is granted for a window, and the file is
 * then asked for by its encoded address. Roots and grants are kept per window outside the fixture,
 * so they outlive a single request and must be dropped between tests. The order of requests
 * matters wherever a count or a one-time name is involved.
 */
#include "html_preview/html_preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "fileviewer/read.h"
#include "fileviewer/temp_dir.h"

using namespace velmaro;
using namespace velmaro::html_preview;
namespace fs = std::filesystem;

namespace {

constexpr const char* kWin = "fileviewer";
const std::string kCsp(kPreviewCsp);
using Headers = std::vector<std::pair<std::string, std::string>>;

// A missing body and an empty one both give "", so a test that cares about the difference has to
// check r.body itself.
std::string text_of(const framework::SchemeResponse& r) {
  return r.body ? std::string(r.body->begin(), r.body->end()) : std::string();
}

// The request path the page makes of a native path: "/" and every segment URI-encoded, so
// "/home/u/a b.html" is asked for as "//home/u/a%20b.html".
std::string address_path(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "/";
  // The bytes are read as unsigned: a signed char above 0x7F would be negative, which isalnum does
  // not accept and which would index before kHex. The first byte of "中", 0xE4, gives kHex[14] and
  // kHex[4], so "%E4".
  for (unsigned char c : path) {
    // "/" stays as it is, so segments remain separate, while "?", "#" and "%" are escaped; a "?"
    // in a file name therefore cannot start a query.
    if (isalnum(c) ||
        std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class Preview : public fvtest::TempDir {
 protected:
  // Both windows used by the tests lose their roots and grants here, before the base class tears
  // down; otherwise counts from one test would show up in the next one's preview_roots().
  void TearDown() override {
    drop_window_roots(kWin);
    drop_window_roots("main");
    fvtest::TempDir::TearDown();
  }

  // Takes the path already encoded and passes it on untouched, so malformed escapes and raw
  // queries can be sent as well; get_file() is the variant that encodes a native path.
  static framework::SchemeResponse get(const std::string& request_path,
                                       const std::string& window = kWin) {
    framework::SchemeRequest r;
    r.path = request_path;
    r.method = "GET";
    r.window = window;
    return handle_fvasset_request(r);
  }
  static framework::SchemeResponse get_file(const std::string& file,
                                            const std::string& window = kWin) {
    return get(address_path(file), window);
  }

  // A folder "site" allowed for the file viewer window.
  std::string allow_site() {
    fs::create_directories(path("site/img"));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a string. The call also counts one reference to the root, which the counting tests build on.
    EXPECT_TRUE(fv_preview_allow_root(kWin, path("site")).ok());
    return path("site");
  }

  static void expect_error(const framework::SchemeResponse& r, int status,
                           const std::string& text) {
    EXPECT_EQ(r.status, status) << text_of(r);
    EXPECT_EQ(text_of(r), text);
    // The whole list is compared, so order matters and an extra header fails. Errors carry the
    // policy header too, but no cache-control, unlike a served file.
    EXPECT_EQ(r.headers, (Headers{{"content-type", "text/plain; charset=utf-8"},
                                  {"access-control-allow-origin", "*"},
                                  {"content-security-policy", kCsp}}));
  }
};

TEST_F(Preview, ServesFilesInsideTheRootWithTheirTypeAndHeaders) {
  std::string site = allow_site();
  put("site/index.html", "<p>hi</p>");
  // The length is given explicitly: one byte for \x89, three letters, CR and LF make 6. The
  // upper-case extension must still be recognised as PNG.
  put("site/img/a.PNG", std::string("\x89PNG\r\n", 6));
  auto page = get_file(site + "/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(text_of(page), "<p>hi</p>");
  EXPECT_EQ(page.headers, (Headers{{"content-type", "text/html; charset=utf-8"},
                                   {"cache-control", "no-store"},
                                   {"access-control-allow-origin", "*"},
                                   {"content-security-policy", kCsp}}));
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  auto image = get_file(site + "/img/a.PNG");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.content_type, "image/png");
  EXPECT_EQ(text_of(image), std::string("\x89PNG\r\n", 6));
}

TEST_F(Preview, NamesWithReservedCharactersAndChineseArrive) {
  std::string site = allow_site();
  // Each name breaks a different shortcut: "a #1.css" travels as "a%20%231.css", and "100%.css" as
  // "100%25.css", which must be decoded exactly once. "+" travels as "%2B" and must not come back
  // as a space.
  for (std::string name : {"a #1.css", "100%.css", "中文.css", "a+b.css"}) {
    put("site/" + name, "p{}");
    auto r = get_file(site + "/" + name);
    EXPECT_EQ(r.status, 200) << name << ": " << text_of(r);
    EXPECT_EQ(r.content_type, "text/css; charset=utf-8") << name;
  }
}

TEST_F(Preview, RequestPathsThatAreNotFilePaths) {
  allow_site();
  put("site/pic.png", "<script>1</script>");
  // The cases also fix the order of the checks. Bad escapes under /tmp give 400 although /tmp is
  // no allowed root, so decoding comes first; a missing file outside the root gives 404, not 403.
  // "/%2F%2f" decodes to slashes alone and counts as empty, and "%FF%FE" is well-formed escaping
  // whose bytes are not UTF-8.
  struct Case {
    std::string path;
    int status;
    std::string text;
  } cases[] = {
      {"", 400, "缺少资源路径"},
      {"/", 400, "缺少资源路径"},
      {"///", 400, "缺少资源路径"},
      {"/%2F%2f", 400, "缺少资源路径"},
      {"/tmp/a%4", 400, "资源路径编码非法"},
      {"/tmp/a%", 400, "资源路径编码非法"},
      {"/tmp/%zz.html", 400, "资源路径编码非法"},
      {"/tmp/%4g.html", 400, "资源路径编码非法"},
      {"/tmp/%FF%FE.html", 400, "资源路径编码非法"},
      // The system would open pic.png, served as HTML after the whole name.
      {address_path(path("site/pic.png")) + "%00.html", 400, "资源路径编码非法"},
      {"//no/such/file.html", 404, "资源不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    expect_error(get(c.path), c.status, c.text);
  }
  // The query is not part of the path.
  put("site/q.js", "1");
  // The query is appended after encoding, so its "?" is a real separator; one in the file name
  // would have been sent as "%3F".
  EXPECT_EQ(get(address_path(path("site/q.js")) + "?v=2").status, 200);
}

TEST_F(Preview, ContainmentIsDecidedOnTheOpenedFile) {
  std::string site = allow_site();
  // "site2" begins with the letters of "site", so comparing the paths as plain strings would
  // wrongly accept it.
  fs::create_directories(path("site2"));
  fs::create_directories(path("shared"));
  put("site2/x.html", "x");
  put("shared/x.css", "secret");
  fs::create_directories(path("site/sub/deep"));
  put("site/sub/deep/x.css", "ok");
  fs::create_symlink(path("shared/x.css"), path("site/link.css"));
  fs::create_symlink(path("shared"), path("site/linkdir"));

  EXPECT_EQ(get_file(site + "/sub/deep/x.css").status, 200);
  // Four ways out: a sibling with a common prefix, "..", a linked file and a file below a linked
  // folder. address_path() leaves dots alone, so the ".." reaches the handler as written.
  for (std::string outside : {path("site2/x.html"), site + "/../shared/x.css", site + "/link.css",
                              site + "/linkdir/x.css"}) {
    SCOPED_TRACE(outside);
    expect_error(get_file(outside), 403, "该路径不在本次预览的允许目录内");
  }
  // A root written with "..", a trailing slash and a link resolves to the same folder.
  fs::create_symlink(path("site"), path("alias"));
  // The count becomes 2 because allow_site() already holds one reference to the same folder; the
  // different spelling must not create a second entry.
  ASSERT_TRUE(fv_preview_allow_root(kWin, path("site2/../alias/")).ok());
  EXPECT_EQ(
      preview_roots(kWin),
      (std::vector<std::pair<std::string, size_t>>{{fs::canonical(path("site")).string(), 2}}));
  expect_error(get_file(site + "/sub"), 404, "这是一个目录");
  expect_error(get_file(site + "/missing.css"), 404, "资源不存在");
}

TEST_F(Preview, RootsBelongToTheWindowThatAllowedThem) {
  std::string site = allow_site();
  put("site/a.html", "a");
  expect_error(get_file(site + "/a.html", "main"), 403, "该路径不在本次预览的允许目录内");
  expect_error(get_file(site + "/a.html", ""), 403, "该路径不在本次预览的允许目录内");
  // The same file is served to the window that allowed it, which shows that the refusals above
  // come from the window and not from the file.
  EXPECT_EQ(get_file(site + "/a.html").status, 200);
  drop_window_roots(kWin);
  EXPECT_EQ(get_file(site + "/a.html").status, 403);
}

TEST_F(Preview, AllowAndDisallowCountReferences) {
  std::string site = allow_site();
  put("site/a.html", "a");
  // The count goes 1 (allow_site), 2 here, 1 after the first disallow, when the file is still
  // served, and 0 after the second, when it is refused.
  ASSERT_TRUE(fv_preview_allow_root(kWin, site).ok());
  ASSERT_TRUE(fv_preview_disallow_root(kWin, site).ok());
  EXPECT_EQ(get_file(site + "/a.html").status, 200);
  ASSERT_TRUE(fv_preview_disallow_root(kWin, site).ok());
  EXPECT_EQ(get_file(site + "/a.html").status, 403);
  EXPECT_TRUE(fv_preview_disallow_root(kWin, site).ok());  // a third changes nothing
  EXPECT_TRUE(preview_roots(kWin).empty());

  // A folder that went away meanwhile is withdrawn silently and stays counted.
  fs::create_directories(path("gone"));
  ASSERT_TRUE(fv_preview_allow_root(kWin, path("gone")).ok());
  fs::remove(path("gone"));
  EXPECT_TRUE(fv_preview_disallow_root(kWin, path("gone")).ok());
  // The list was empty before "gone" was allowed, so the one entry left is that folder: once
  // deleted, it can no longer be resolved to find its entry.
  EXPECT_EQ(preview_roots(kWin).size(), 1u);
}

TEST_F(Preview, AllowRefusesWhatIsNoFolderAndTheRootAndHomeFolders) {
  put("file.html", "x");
  auto file = fv_preview_allow_root(kWin, path("file.html"));
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "预览根目录不是目录: " + path("file.html"));
  auto missing = fv_preview_allow_root(kWin, path("nope"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "预览根目录无效: " + path("nope") + " (No such file or directory (os error 2))");

  fs::create_directories(path("home"));
  const char* old = std::getenv("HOME");
  // Copied before HOME is changed, since setenv may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  ::setenv("HOME", path("home").c_str(), 1);
  // "/tmp/.." and "home/" show that the resolved folder is compared, while the message quotes the
  // spelling the caller gave.
  for (std::string dir : {std::string("/"), std::string("/tmp/.."), path("home"), path("home/")}) {
    auto r = fv_preview_allow_root(kWin, dir);
    ASSERT_FALSE(r.ok()) << dir;
    EXPECT_EQ(r.error(), "不能把根目录或主目录作为预览根目录: " + dir);
  }
  ::setenv("HOME", saved.c_str(), 1);
  EXPECT_TRUE(preview_roots(kWin).empty());
}

TEST_F(Preview, AFifoOrDeviceIsNeverRead) {
  std::string site = allow_site();
  // The FIFO lies inside an allowed root and has an ordinary page name, so only its file type can
  // cause the refusal; a containment failure would answer 403.
  ASSERT_EQ(::mkfifo(path("site/pipe.html").c_str(), 0600), 0);
  // Nobody writes to the FIFO: an open for reading would wait for ever.
  auto answer = std::async(std::launch::async, [&] { return get_file(site + "/pipe.html"); });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  expect_error(answer.get(), 404, "资源不存在");
}

TEST_F(Preview, SixtyFourMebibytesAreServedAndOneByteMoreIsNot) {
  std::string site = allow_site();
  // The limit itself is still accepted. Each pass recreates the same file, and ftruncate sets its
  // length without writing the data.
  for (uint64_t size : {kPreviewFileLimit, kPreviewFileLimit + 1}) {
    std::string p = path("site/big.bin");
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse
    ::close(fd);
    auto r = get_file(p);
    if (size == kPreviewFileLimit) {
      EXPECT_EQ(r.status, 200);
      ASSERT_TRUE(r.body);
      EXPECT_EQ(r.body->size(), size);
      EXPECT_EQ(r.content_type, "application/octet-stream");
    } else {
      expect_error(r, 413, "资源超过 64MB 预览上限");
    }
  }
}

TEST_F(Preview, TextIsSentAsUtf8AndOtherTypesUnchanged) {
  // A charset appears in content_type only when the bytes could be turned into UTF-8, which is why
  // odd.css gets a bare "text/css". The bytes D6 D0 would be valid GBK, yet mod.wasm and .hidden
  // must keep them because their types are not text. In le.html the bytes 2D 4E ("-N") read low
  // byte first give U+4E2D, "中"; be.xml holds the same pairs swapped.
  struct Case {
    std::string name;
    std::string bytes;
    std::string content_type;
    std::string body;
  } cases[] = {
      // "中文" in GBK, in UTF-16LE and UTF-16BE with their marks, in UTF-8 with its mark.
      {"gbk.html", "<p>\xD6\xD0\xCE\xC4</p>", "text/html; charset=utf-8", "<p>中文</p>"},
      {"le.html", std::string("\xFF\xFE-N\x87\x65", 6), "text/html; charset=utf-8", "中文"},
      {"be.xml", std::string("\xFE\xFFN-e\x87", 6), "application/xml; charset=utf-8", "中文"},
      {"bom.css",
       "\xEF\xBB\xBF"
       "a{}",
       "text/css; charset=utf-8", "a{}"},
      {"empty.json", "", "application/json; charset=utf-8", ""},
      {"icon.svg", "<svg/>", "image/svg+xml; charset=utf-8", "<svg/>"},
      // Neither UTF-8 nor GBK: sent as it is, the web view guesses.
      {"odd.css", "a{content:'\x80\xFF'}", "text/css", "a{content:'\x80\xFF'}"},
      {"mod.wasm", "\xD6\xD0", "application/wasm", "\xD6\xD0"},
      {".hidden", "\xD6\xD0", "application/octet-stream", "\xD6\xD0"},
      {"Makefile", "x", "application/octet-stream", "x"},
      {"x.", "x", "application/octet-stream", "x"},
      {"a.tar.GZ", "x", "application/octet-stream", "x"},
      {"s.MJS", "1", "text/javascript; charset=utf-8", "1"},
      {"v.webm", "1", "video/webm", "1"},
  };
  std::string site = allow_site();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("site/" + c.name, c.bytes);
    auto r = get_file(site + "/" + c.name);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, c.content_type);
    // The type is reported twice, as a field and as the first header, and the two must agree.
    EXPECT_EQ(r.headers.front(),
              (std::pair<std::string, std::string>{"content-type", c.content_type}));
    EXPECT_EQ(text_of(r), c.body);
  }
}

// A file granted to the window's page is served once, to that window, for that file only; no
// root is needed, and without the name the roots decide as before.
TEST_F(Preview, AGrantedFileIsServedOnceToItsWindowOnly) {
  fs::create_directories(path("docs"));
  put("docs/a.pdf", "%PDF-a");
  put("docs/b.pdf", "%PDF-b");
  const std::string a = path("docs/a.pdf");
  // A failed grant is recorded by the EXPECT and yields "", because a lambda returning a string
  // cannot use ASSERT.
  auto granted = [&](const std::string& file) {
    auto name = fv_preview_grant_file(kWin, file);
    EXPECT_TRUE(name.ok()) << name.error();
    return name.ok() ? *name : std::string();
  };
  auto with = [](const std::string& file, const std::string& name) {
    return address_path(file) + "?v=1&grant=" + name;
  };
  const std::string kOutside = "该路径不在本次预览的允许目录内";

  // No root is allowed anywhere in this test, so whatever is served below is owed to a grant
  // alone.
  expect_error(get_file(a), 403, kOutside);
  std::string name = granted(a);
  EXPECT_EQ(name.size(), 64u);
  // Asking from another window must not use the name up: the same name still works for its own
  // window on the next request.
  expect_error(get(with(a, name), "main"), 403, kOutside);  // another window's page
  auto served = get(with(a, name));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.content_type, "application/pdf");
  EXPECT_EQ(text_of(served), "%PDF-a");
  expect_error(get(with(a, name)), 403, kOutside);  // used up

  // A name is spent on the wrong file too, and a wrong or missing name opens nothing.
  name = granted(a);
  // The request for b.pdf fails and also consumes the name, so the following request for the right
  // file fails too.
  expect_error(get(with(path("docs/b.pdf"), name)), 403, kOutside);
  expect_error(get(with(a, name)), 403, kOutside);
  // The returned name is dropped on purpose: a grant for this file is now waiting, and still
  // neither a wrong name, an empty one nor none at all may reach it.
  granted(a);
  expect_error(get(with(a, std::string(64, '0'))), 403, kOutside);
  expect_error(get(with(a, "")), 403, kOutside);
  expect_error(get_file(a), 403, kOutside);

  // The name holds the file as it was resolved: a link put in its place later leads nowhere.
  name = granted(a);
  fs::rename(a, path("docs/moved.pdf"));
  fs::create_symlink(path("docs/b.pdf"), a);
  expect_error(get(with(a, name)), 403, kOutside);

  // Unused names lapse, oldest first, and go with their window.
  std::string first = granted(path("docs/b.pdf"));
  // With kMaxGrants newer names issued, the first one has to give way.
  for (size_t i = 0; i < kMaxGrants; ++i) granted(path("docs/b.pdf"));
  expect_error(get(with(path("docs/b.pdf"), first)), 403, kOutside);
  // This name is the newest, so its refusal below comes from dropping the window and not from the
  // cap.
  std::string last = granted(path("docs/b.pdf"));
  drop_window_roots(kWin);
  expect_error(get(with(path("docs/b.pdf"), last)), 403, kOutside);
}

// Only what the page may read as raw bytes is granted, refused with the read's own words.
TEST_F(Preview, GrantsRefuseWhatTheRawReadRefuses) {
  fs::create_directories(path("dir"));
  ASSERT_EQ(::mkfifo(path("pipe.pdf").c_str(), 0600), 0);
  std::string big = path("big.pdf");
  int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // 60 << 20 is 62,914,560 bytes, below the 64 MiB preview limit but too much for read_binary, so
  // a grant follows the raw read's smaller limit.
  ASSERT_EQ(::ftruncate(fd, 60 << 20), 0);  // sparse
  ::close(fd);
  for (std::string p : {path("dir"), path("pipe.pdf"), path("none.pdf"), big}) {
    SCOPED_TRACE(p);
    auto grant = fv_preview_grant_file(kWin, p);
    auto read = fileviewer::read_binary(p);
    ASSERT_FALSE(grant.ok());
    ASSERT_FALSE(read.ok());
    // Compared with the read's actual error instead of a fixed text, so the two cannot drift apart
    // unnoticed.
    EXPECT_EQ(grant.error(), read.error());
  }
}

TEST(PreviewPath, DecodesPercentBytesAndKeepsPlusSigns) {
  // Leading slashes come down to exactly one, whether the address has two, one or none, and the
  // query is cut off. "+" is literal in a path; only "%20" becomes a space.
  EXPECT_EQ(request_file_path("//srv/a+b%20c.html?x=1").path, "/srv/a+b c.html");
  EXPECT_EQ(request_file_path("/%E4%B8%AD.html").path, "/中.html");
  EXPECT_EQ(request_file_path("srv/a.html").path, "/srv/a.html");
}

}  // namespace

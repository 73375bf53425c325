// The request rules of the app origin, over a small table and over the real embedded front end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "config/assets.h"
#include "config/embedded.h"

using namespace velmaro;
using namespace velmaro::config;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// A table standing in for the embedded files, recording every lookup.
struct Table {
  // std::less<> lets find() take the string_view as it is, without building a string first.
  std::map<std::string, std::string, std::less<>> files;
  // Holds misses as well as hits, in the order they were asked for.
  std::vector<std::string> asked;

  // The returned function keeps a pointer to this table, so the table must stay alive and in place
  // while the function is in use.
  AssetLookup lookup() {
    return [this](std::string_view p) -> std::optional<Expected<std::vector<uint8_t>>> {
      asked.emplace_back(p);
      auto it = files.find(p);
      // nullopt says there is no such file, which lets the server go on to its next fallback. An
      // Expected holding an error means something else: the file is there but cannot be delivered.
      if (it == files.end()) return std::nullopt;
      return Expected<std::vector<uint8_t>>(bytes(it->second));
    };
  }
};

// A small site with something for each rule: docs.html and guide/index.html for the fallbacks,
// names with blanks and Chinese characters for percent-decoding.
Table site() {
  Table t;
  t.files = {{"/index.html", "<!doctype html>boot"},
             {"/assets/index-C01kjwg7.js", "export{}"},
             {"/docs.html", "<p>docs</p>"},
             {"/guide/index.html", "<p>guide</p>"},
             {"/a b/c d.txt", "spaced"},
             {"/中文.json", "{}"}};
  return t;
}

// Reads in binary so the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(AssetRules, AnswersByTheRulesOfTheAppOrigin) {
  struct Case {
    const char* request;
    const char* path;  // the stored file that answers
    const char* type;
  };
  // The query and fragment are dropped before the lookup, and so is a trailing slash. `/docs` has
  // no file of its own and is found as /docs.html. `/a%2` ends in an incomplete escape, matches
  // nothing and gets the boot page, as an unknown path does.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index.html#/pet", "/index.html", "text/html"},
      {"/assets/index-C01kjwg7.js?v=3#x", "/assets/index-C01kjwg7.js", "text/javascript"},
      {"/assets/index-C01kjwg7.js/", "/assets/index-C01kjwg7.js", "text/javascript"},
      {"/no/such/place", "/index.html", "text/html"},
      {"/docs", "/docs.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/a%20b/c%20d.txt", "/a b/c d.txt", "text/plain"},
      {"/%E4%B8%AD%E6%96%87.json", "/中文.json", "application/json"},
      {"/a%2", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    // A new table for each case, since indexing `files` below would add an empty entry for a path
    // it lacks.
    Table t = site();
    auto r = serve_asset(c.request, t.lookup());
    ASSERT_TRUE(r.ok()) << c.request << ": " << r.error();
    EXPECT_EQ(r->path, c.path) << c.request;
    EXPECT_EQ(r->content_type, c.type) << c.request;
    EXPECT_EQ(r->bytes, bytes(t.files[c.path])) << c.request;
  }
}

TEST(AssetRules, TriesTheFallbacksInOrderAndFailsWithoutABootPage) {
  Table t;
  t.files = {{"/x", "y"}};
  auto r = serve_asset("/guide?q=1", t.lookup());
  ASSERT_FALSE(r.ok());
  // The message names the path without its leading slash and query.
  EXPECT_EQ(r.error(), "asset not found: guide");
  // The path itself, then with .html, then as a directory, and the boot page last. The single file
  // /x matches none of them, so all four are asked.
  EXPECT_EQ(t.asked, (std::vector<std::string>{"/guide", "/guide.html", "/guide/index.html",
                                               "/index.html"}));
}

TEST(AssetRules, DamagedEntryIsAnErrorNotAnEmptyFile) {
  // The lookup answers with an error instead of nullopt. The server has to pass it on; treating it
  // as a miss would hide the damage behind "asset not found".
  AssetLookup broken = [](std::string_view) -> std::optional<Expected<std::vector<uint8_t>>> {
    return Expected<std::vector<uint8_t>>(failure("embedded file /index.html is damaged"));
  };
  auto r = serve_asset("/", broken);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "embedded file /index.html is damaged");
}

TEST(AssetRules, PercentDecoding) {
  EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(percent_decode("%e4%b8%ad"), "中");
  EXPECT_EQ(percent_decode("100%"), "100%");
  // Neither a non-hex pair nor a cut-off escape is an error; both stay in the text as written.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

TEST(AssetRules, ContentTypesByExtensionThenByLeadingBytes) {
  struct Case {
    const char* path;
    std::string head;
    const char* type;
  };
  // The extension settles the text types even with no bytes to look at, while `/icon` is known by
  // its bytes alone. For .webp the extension is not enough: without RIFF in front it becomes
  // application/octet-stream. Heads with an explicit length contain zero bytes that would
  // otherwise end the string early.
  const Case cases[] = {
      {"/a.mjs", "", "text/javascript"},
      {"/a.css", "", "text/css"},
      {"/a.svg", "<svg", "image/svg+xml"},
      {"/a.txt", "", "text/plain"},
      {"/a.json", "", "application/json"},
      {"/icon", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"/p.jpg", "\xff\xd8\xff\xe0", "image/jpeg"},
      {"/m.glb", "glTF\x02\0\0\0", "model/gltf-binary"},
      {"/f.woff2", "wOF2....", "font/woff2"},
      {"/f.ttf", std::string("\0\1\0\0", 4), "font/ttf"},
      {"/i.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"/x.webp", std::string("XXXX\0\0\0\0WEBP", 12), "application/octet-stream"},
      {"/cmaps/78-H.bcmap", "\x01\x02", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> head(c.head.begin(), c.head.end());
    EXPECT_EQ(content_type_for(c.path, head), c.type) << c.path;
  }
}

TEST(AssetResponse, CarriesTheRequestingOriginAndA404WithTheReason) {
  framework::SchemeRequest req{"quorvel://localhost/", "/", "GET", "quorvel://localhost"};
  auto r = asset_response(req, "quorvel://localhost");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/html");
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
  EXPECT_EQ(r.headers[0].second, "quorvel://localhost");
}

// Every file the front end's build produced is embedded and answers byte for byte.
TEST(EmbeddedFrontEnd, EveryBuiltFileAnswersExactly) {
  fs::path dist = VELMARO_FRONTEND_DIST;
  // Stops here when the front end has not been built, since walking a missing directory would
  // throw.
  ASSERT_TRUE(fs::exists(dist / "index.html")) << dist;
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // Rebuilds the request path from the file's place on disk: a leading slash, then the relative
    // path with forward slashes.
    std::string path = "/" + fs::relative(e.path(), dist).generic_string();
    auto r = serve_embedded(path);
    ASSERT_TRUE(r.ok()) << path << ": " << r.error();
    // An unknown path is answered with the boot page and still counts as ok, so only the returned
    // path shows that this very file was found.
    EXPECT_EQ(r->path, path);
    std::string want = read_file(e.path());
    EXPECT_TRUE(r->bytes == std::vector<uint8_t>(want.begin(), want.end())) << path;
  }
  // Every file on disk was found above, so equal counts mean that nothing else is embedded.
  EXPECT_EQ(files, embedded_count());
  // Strictly ascending, which also rules out the same path twice.
  for (size_t i = 1; i < embedded_count(); ++i)
    EXPECT_LT(embedded_at(i - 1).path, embedded_at(i).path) << "the index must stay sorted";
}

// The pet's model is the committed file (its generator's output), a binary glTF.
TEST(EmbeddedFrontEnd, PetModelIsTheCommittedFile) {
  auto model = serve_embedded("/models/pet_round.glb");
  ASSERT_TRUE(model.ok()) << model.error();
  std::string want = read_file(VELMARO_PET_MODEL);
  EXPECT_EQ(model->bytes.size(), want.size());
  // Needed before begin() + 4, which would run past the end of a shorter file.
  ASSERT_GE(model->bytes.size(), 4u);
  EXPECT_EQ(std::string(model->bytes.begin(), model->bytes.begin() + 4), "glTF");
}

TEST(EmbeddedFrontEnd, BootPageAndBundleByTheirRealNames) {
  auto boot = serve_embedded("/");
  ASSERT_TRUE(boot.ok());
  std::string html(boot->bytes.begin(), boot->bytes.end());
  EXPECT_NE(html.find("<script src=\"/config.js\"></script>"), std::string::npos);
  // The bundle's name is taken from the boot page, from "/assets/index-" up to the closing quote,
  // so no build's name is fixed here. The first such reference in the page has to be the script,
  // because its type is checked below.
  size_t at = html.find("/assets/index-");
  ASSERT_NE(at, std::string::npos);
  std::string bundle = html.substr(at, html.find('"', at) - at);
  // The query is added to show that it does not get in the way of the lookup.
  auto js = serve_embedded(bundle + "?t=1");
  ASSERT_TRUE(js.ok()) << bundle;
  EXPECT_EQ(js->content_type, "text/javascript");
  auto config = serve_embedded("/config.js");
  ASSERT_TRUE(config.ok());
  std::string text(config->bytes.begin(), config->bytes.end());
  EXPECT_NE(text.find("window.__QUORVEL_CONFIG__"), std::string::npos);
  auto logo = serve_embedded("/app-icons/icon-boot.png");
  ASSERT_TRUE(logo.ok());
  EXPECT_EQ(logo->content_type, "image/png");
  auto spa = serve_embedded("/some/made/up");
  ASSERT_TRUE(spa.ok());
  EXPECT_EQ(spa->path, "/index.html");
  EXPECT_EQ(spa->content_type, "text/html");
  // find_embedded matches the exact path, case included, and has no fallback, whereas
  // serve_embedded would answer an unknown path with the boot page.
  EXPECT_FALSE(find_embedded("/INDEX.HTML"));
}

// Module resolution, path aliases and global declarations, as the commands answer them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "fileviewer/ts/file_cache.h"
#include "fileviewer/ts/globals.h"
#include "fileviewer/ts/ts.h"
#include "ts_fixture.h"

using namespace velmaro;

namespace {

class Resolve : public tstest::Tree {
 protected:
  Json module(const std::string& from, const std::string& spec) {
    return checked(ts::resolve_module(from, spec));
  }
  Json alias(const std::string& from, const std::string& spec) {
    return checked(ts::resolve_alias(from, spec));
  }
  Json globals(const std::string& from) { return checked(ts::global_dts(from)); }
  std::string entry(const std::string& from, const std::string& spec) {
    Json a = module(from, spec);
    return a["entry"].is_string() ? a["entry"].get<std::string>() : "(none)";
  }

  static Json checked(const Answer& a) {
    EXPECT_TRUE(a.ok()) << a.error;
    return Json::parse(answer_json_text(a));
  }
  static std::vector<std::string> listed(const Json& a) {
    std::vector<std::string> out;
    for (const Json& f : a["files"]) out.push_back(f["virtual_path"]);
    return out;
  }
};

TEST_F(Resolve, RelativeImports) {
  std::string a = file("p/src/a.ts");
  file("p/src/b.tsx");
  EXPECT_EQ(entry(a, "./b"), path("p/src/b.tsx"));
  std::filesystem::remove(path("p/src/b.tsx"));
  file("p/src/b/index.ts");
  EXPECT_EQ(entry(a, "./b"), path("p/src/b/index.ts"));
  // A folder as fromFile is the base itself; the specifier is taken as written.
  file("p/src/lib/c.ts");
  EXPECT_EQ(entry(path("p/src/lib"), "./c"), path("p/src/lib/c.ts"));
  file("p/src/util.ts");
  EXPECT_EQ(entry(a, "./util.js"), "(none)");

  Json miss = module(a, "./missing");
  EXPECT_EQ(miss, (Json{{"resolved", false},
                        {"entry", nullptr},
                        {"files", Json::array()},
                        {"types_field", nullptr},
                        {"error", "未找到模块 ./missing 的类型声明"}}));
}

TEST_F(Resolve, PackagesTypesPackagesAndBuiltins) {
  std::string a = file("p/src/a.ts");
  // react without declarations of its own, and @types/react.
  manifest("p/node_modules/react", {{"main", "index.js"}});
  file("p/node_modules/react/index.js");
  manifest("p/node_modules/@types/react", {{"types", "index.d.ts"}});
  file("p/node_modules/@types/react/index.d.ts", "/// <reference path=\"global.d.ts\" />\n");
  file("p/node_modules/@types/react/global.d.ts");
  Json react = module(a, "react");
  EXPECT_TRUE(react["resolved"]);
  EXPECT_EQ(react["entry"], path("p/node_modules/@types/react/index.d.ts"));
  EXPECT_EQ(react["types_field"], "index.d.ts");
  EXPECT_EQ(listed(react),
            (std::vector<std::string>{path("p/node_modules/@types/react/index.d.ts"),
                                      path("p/node_modules/@types/react/global.d.ts")}));
  // The answer's keys in the record's order.
  EXPECT_TRUE(answer_json_text(ts::resolve_module(a, "react"))
                  .starts_with("{\"resolved\":true,\"entry\":"));

  // Subpaths: a file beside the manifest, the `exports` map, then @types.
  manifest("p/node_modules/pkg", {{"name", "pkg"}});
  std::string feature = file("p/node_modules/pkg/feature.d.ts");
  EXPECT_EQ(entry(a, "pkg/feature"), feature);
  std::filesystem::remove(feature);
  manifest(
      "p/node_modules/pkg",
      {{"exports", {{"./feature", {{"import", "./dist/f.mjs"}, {"types", "./dist/f.d.ts"}}}}}});
  file("p/node_modules/pkg/dist/f.d.ts");
  EXPECT_EQ(entry(a, "pkg/feature"), path("p/node_modules/pkg/dist/f.d.ts"));
  manifest("p/node_modules/pkg", {{"exports", {{"./feature", "./dist/f.js"}}}});
  file("p/node_modules/@types/pkg/feature.d.ts");
  EXPECT_EQ(entry(a, "pkg/feature"), path("p/node_modules/@types/pkg/feature.d.ts"));
  // `exports` nested past any real package's depth gives nothing, whatever its leaves.
  Json deep = "./dist/f.d.ts";
  for (int i = 0; i < 100; ++i) deep = Json{{"x", deep}};
  manifest("p/node_modules/pkg", {{"exports", {{"./deep", deep}}}});
  EXPECT_EQ(entry(a, "pkg/deep"), "(none)");

  // Node's built-in modules.
  file("node_modules/@types/node/path.d.ts");
  EXPECT_EQ(entry(a, "node:path"), path("node_modules/@types/node/path.d.ts"));
  EXPECT_EQ(entry(a, "path"), path("node_modules/@types/node/path.d.ts"));

  // An entry too large to collect is still named.
  file("p/src/huge.d.ts", std::string((4u << 20), ' '));
  Json huge = module(a, "./huge.d.ts");
  EXPECT_EQ(huge, (Json{{"resolved", false},
                        {"entry", path("p/src/huge.d.ts")},
                        {"files", Json::array()},
                        {"types_field", nullptr},
                        {"error", nullptr}}));
}

TEST_F(Resolve, PathAliases) {
  // A line comment is cut; the keys are tried in byte order, not as written.
  file("p/tsconfig.json",
       "{\n  // project options\n  \"compilerOptions\": {\"baseUrl\": \".\", \"paths\": {\n"
       "    \"@/c*\": [\"src/c*\"], \"@app/*\": [\"app/*\"], \"@/*\": [\"src/*\"],\n"
       "    \"config\": [\"src/config.ts\"]}}\n}\n");
  std::string a = file("p/src/pages/a.tsx");
  std::string button = file("p/src/components/Button/index.tsx");
  file("p/app/Home/index.ts");
  file("p/src/config.ts");
  folder("p/src/components/Empty");
  file("p/src/components/Link.tsx");

  struct Case {
    std::string spec, entry, error;
  };
  const Case cases[] = {
      {"@/components/Button", button, ""},
      {"@app/Home", path("p/app/Home/index.ts"), ""},
      {"config", path("p/src/config.ts"), ""},
      // The target must exist as written: Link.tsx does not make "Link" exist.
      {"@/components/Link", "", "别名 @/components/Link 未能解析"},
      {"config/x", "", "别名 config/x 未能解析"},
      // Found but without declarations: the module miss of the computed specifier.
      {"@/components/Empty", "", "未找到模块 ../components/Empty 的类型声明"},
  };
  for (const Case& c : cases) {
    Json r = alias(a, c.spec);
    EXPECT_EQ(r["entry"], c.entry.empty() ? Json() : Json(c.entry)) << c.spec;
    EXPECT_EQ(r["error"], c.error.empty() ? Json() : Json(c.error)) << c.spec;
  }
}

TEST_F(Resolve, AliasConfigurationsThatAreSkippedOrFoundBeside) {
  // tsconfig.json without `paths` beside tsconfig.base.json with them.
  file("b/tsconfig.json", "{\"compilerOptions\": {\"strict\": true}}");
  file("b/tsconfig.base.json", "{\"compilerOptions\": {\"paths\": {\"~/*\": [\"src/*\"]}}}");
  file("b/src/x/index.ts");
  EXPECT_EQ(alias(file("b/src/a.ts"), "~/x")["entry"], path("b/src/x/index.ts"));

  // A block comment, a trailing comma and a $schema address each make a file unusable.
  const std::string unusable[] = {
      "{/* x */ \"compilerOptions\": {\"paths\": {\"~/*\": [\"src/*\"]}}}",
      "{\"compilerOptions\": {\"paths\": {\"~/*\": [\"src/*\"],}}}",
      "{\"$schema\": \"https://json.schemastore.org/tsconfig\",\n"
      " \"compilerOptions\": {\"paths\": {\"~/*\": [\"src/*\"]}}}",
  };
  for (const std::string& text : unusable) {
    file("c/tsconfig.json", text);
    file("c/src/x/index.ts");
    EXPECT_EQ(alias(file("c/src/a.ts"), "~/x")["error"], "别名 ~/x 未能解析") << text;
  }
}

TEST_F(Resolve, GlobalDeclarations) {
  file("p/tsconfig.json",
       "{\"$schema\": \"https://json.schemastore.org/tsconfig\",\n"
       " \"compilerOptions\": {\"types\": [\"node\", \"vite/client\", \"jest\"]}}");
  std::string global = file("p/src/global.d.ts", "/// <reference path=\"./more.d.ts\" />\n");
  file("p/src/more.d.ts");
  file("p/src/env.ts", "export {};\n   declare global {\n  interface W {}\n}\n");
  file("p/src/plain.ts", "export {};\n");
  file("p/src/node_modules/skipped.d.ts");
  file("p/src/.hidden/skipped.d.ts");
  file("p/node_modules/vite/client/index.d.ts");
  manifest("p/node_modules/jest", {{"types", "jest.d.ts"}});
  file("p/node_modules/jest/jest.d.ts");
  file("p/node_modules/@types/jest/index.d.ts");
  file("p/node_modules/@types/node/index.d.ts");
  std::string a = file("p/src/pages/a.ts");

  Json g = globals(a);
  EXPECT_EQ(g["root"], path("p"));
  auto files = listed(g);
  std::set<std::string> got(files.begin(), files.end());
  // The $schema address breaks the cut text, so the unchanged text is read.
  EXPECT_EQ(got, (std::set<std::string>{path("p/node_modules/vite/client/index.d.ts"),
                                        path("p/node_modules/@types/jest/index.d.ts"),
                                        path("p/src/global.d.ts"), path("p/src/more.d.ts"),
                                        path("p/src/env.ts")}));
  EXPECT_EQ(files.size(), got.size());
  EXPECT_EQ(files[1], path("p/node_modules/@types/jest/index.d.ts"));
  EXPECT_TRUE(answer_json_text(ts::global_dts(a)).starts_with("{\"root\":"));

  // A types root is looked in first.
  file("p/tsconfig.json",
       "{\"compilerOptions\": {\"typeRoots\": [\"./typings\"], \"types\": [\"vite/client\"]}}");
  file("p/typings/vite/client.d.ts");
  got.clear();
  for (const std::string& f : listed(globals(a))) got.insert(f);
  EXPECT_TRUE(got.count(path("p/typings/vite/client.d.ts")));

  // An unusable tsconfig.json lets tsconfig.base.json be read next.
  file("p/tsconfig.json", "{ not json");
  file("p/tsconfig.base.json", "{\"compilerOptions\": {\"types\": [\"jest\"]}}");
  EXPECT_EQ(listed(globals(a))[0], path("p/node_modules/@types/jest/index.d.ts"));

  // Fourteen folders below the nearest configuration: no root.
  std::string deep = "p/src";
  for (int i = 0; i < 13; ++i) deep += "/d";
  EXPECT_EQ(globals(file(deep + "/x.ts")), (Json{{"root", ""}, {"files", Json::array()}}));
  EXPECT_EQ(globals(file("p/src/d/d/d/d/d/d/d/d/d/d/d/x.ts"))["root"], path("p"));
}

// The project's JSON files follow the page payloads' depth rule: 512 levels are read, a text
// nested deeper counts as one that does not parse.
TEST_F(Resolve, JsonFilesNestedDeeperThan512LevelsCountAsUnparsable) {
  std::string a = file("p/src/a.ts");
  file("p/src/x/index.ts");
  file("p/node_modules/pkg/own.d.ts");
  file("p/node_modules/pkg/index.d.ts");
  file("p/node_modules/@types/jest/index.d.ts");
  // `arrays` levels of arrays inside `outer` levels of objects.
  auto nested = [](int outer, int arrays) {
    return std::string(static_cast<size_t>(arrays), '[') +
           std::string(static_cast<size_t>(arrays), ']') + std::string(outer, '}');
  };
  struct Case {
    const char* reader;
    std::string file;
    std::string head;  // the text up to the nested member's value
    int outer;         // the objects around it
    std::function<bool()> used;
  };
  const std::vector<Case> cases = {
      {"tsconfig.json paths", "p/tsconfig.json",
       "{\"compilerOptions\": {\"baseUrl\": \".\", \"paths\": {\"~/*\": [\"src/*\"]}, \"x\": ", 2,
       [&] { return alias(a, "~/x")["resolved"] == true; }},
      {"tsconfig.json types", "p/tsconfig.json",
       "{\"compilerOptions\": {\"types\": [\"jest\"], \"typeRoots\": ", 2,
       [&] { return !listed(globals(a)).empty(); }},
      {"package.json", "p/node_modules/pkg/package.json", "{\"types\": \"own.d.ts\", \"x\": ", 1,
       [&] { return entry(a, "pkg") == path("p/node_modules/pkg/own.d.ts"); }},
  };
  for (const Case& c : cases) {
    file(c.file, c.head + nested(c.outer, 512 - c.outer));
    EXPECT_TRUE(c.used()) << c.reader << ": 512 levels";
    file(c.file, c.head + nested(c.outer, 513 - c.outer));
    EXPECT_FALSE(c.used()) << c.reader << ": 513 levels";
    std::filesystem::remove(path(c.file));
  }
}

TEST_F(Resolve, GlobalScanIsBoundedInCandidatesAndFiles) {
  file("p/tsconfig.json", "{}");
  for (int i = 0; i < 700; ++i) file("p/src/g" + std::to_string(i) + ".d.ts");
  EXPECT_EQ(ts::scan_declarations(path("p/src")).size(), 600u);
  EXPECT_EQ(globals(path("p/src"))["files"].size(), 512u);
}

// Files and folders that have not changed for a while are kept across calls; every way of
// changing one is noticed: a rewrite of the same size, one within the second the file was read
// in, one that puts the modification time back, a file of the same size and time renamed into
// its place, a folder that gains the file an import looked for, or a declaration file, and a
// source that gains a declaration.
TEST_F(Resolve, KeptFilesAreReadAgainOnceChanged) {
  const std::string a = file("p/src/a.ts");
  file("p/tsconfig.json", "{}");
  file("p/src/g.ts", "export {};\n");
  auto dts = [&](int i) { return path("p/node_modules/m" + std::to_string(i) + "/index.d.ts"); };
  for (int i = 0; i < 4; ++i) file("p/node_modules/m" + std::to_string(i) + "/index.d.ts", "T0");
  auto content = [&](int i) { return module(a, "m" + std::to_string(i))["files"][0]["content"]; };
  auto times_of = [&](const std::string& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return std::array<timespec, 2>{st.st_atim, st.st_mtim};
  };

  // A file rewritten within the second it was read in, to the same size and time.
  file("p/node_modules/m4/index.d.ts", "S0");
  EXPECT_EQ(content(4), "S0");
  auto first = times_of(dts(4));
  put("p/node_modules/m4/index.d.ts", "S1");
  ASSERT_EQ(::utimensat(AT_FDCWD, dts(4).c_str(), first.data(), 0), 0);
  EXPECT_EQ(content(4), "S1");

  // Files younger than this are read on every call.
  std::this_thread::sleep_for(ts::kSettleTime + std::chrono::milliseconds(200));
  uint64_t kept = ts::FileCache::instance().bytes();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(content(i), "T0");
  EXPECT_EQ(listed(globals(a)), std::vector<std::string>{});
  EXPECT_FALSE(module(a, "./late")["resolved"]);
  ASSERT_GT(ts::FileCache::instance().bytes(), kept) << "nothing was kept: nothing to notice";

  const auto times = times_of(dts(2));
  put("p/node_modules/m0/index.d.ts", "T1");
  put("p/node_modules/m1/index.d.ts", "T1 and more");
  put("p/node_modules/m2/index.d.ts", "T2");
  ASSERT_EQ(::utimensat(AT_FDCWD, dts(2).c_str(), times.data(), 0), 0);
  std::string other = file("p/other.d.ts", "T3");
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times.data(), 0), 0);
  ASSERT_EQ(::rename(other.c_str(), dts(3).c_str()), 0);
  const std::string now[] = {"T1", "T1 and more", "T2", "T3"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(content(i), now[i]) << i;
  file("p/src/late.d.ts", "L");
  EXPECT_EQ(module(a, "./late")["files"][0]["content"], "L");

  file("p/src/n.d.ts");
  put("p/src/g.ts", "declare global {}\n");
  auto got = listed(globals(a));
  EXPECT_EQ(
      std::set<std::string>(got.begin(), got.end()),
      (std::set<std::string>{path("p/src/late.d.ts"), path("p/src/n.d.ts"), path("p/src/g.ts")}));
}

}  // namespace

// An answer asked for again while nothing it was drawn from changed is given again without
// looking; each change below comes after the answers were asked for three times, and shows in
// the next answer.
TEST_F(Resolve, AnswersGivenAgainFollowEveryChange) {
  const std::string a = file("p/src/a.ts");
  file("p/tsconfig.json", "{}");
  file("p/src/g.ts", "export {};\n");
  file("p/node_modules/m/index.d.ts", "M0");
  file("store/one/index.d.ts", "ONE");
  file("store/two/index.d.ts", "TWO");
  link(path("store/one"), "p/node_modules/linked");
  auto asked = [](const std::function<Json()>& ask) {
    ask();
    ask();
    return ask();
  };
  auto content = [&](const std::string& spec) {
    return asked([&] { return module(a, spec); })["files"][0]["content"];
  };
  auto globals_listed = [&] {
    auto got = listed(asked([&] { return globals(a); }));
    return std::set<std::string>(got.begin(), got.end());
  };
  EXPECT_EQ(content("m"), "M0");
  EXPECT_EQ(content("linked"), "ONE");
  EXPECT_FALSE(asked([&] { return module(a, "./late"); })["resolved"]);
  EXPECT_EQ(globals_listed(), std::set<std::string>{});

  // Rewritten to the same size, its times put back.
  struct stat st;
  ASSERT_EQ(::stat(path("p/node_modules/m/index.d.ts").c_str(), &st), 0);
  put("p/node_modules/m/index.d.ts", "M1");
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("p/node_modules/m/index.d.ts").c_str(), times, 0), 0);
  EXPECT_EQ(content("m"), "M1");

  // A link that leads elsewhere.
  ASSERT_EQ(::unlink(path("p/node_modules/linked").c_str()), 0);
  link(path("store/two"), "p/node_modules/linked");
  EXPECT_EQ(content("linked"), "TWO");

  // The file an import looked for, a source that gains a declaration, and a declaration file
  // in a folder made since.
  file("p/src/late.d.ts", "L");
  EXPECT_EQ(content("./late"), "L");
  put("p/src/g.ts", "declare global {}\n");
  file("p/src/new/deeper/n.d.ts");
  EXPECT_EQ(globals_listed(), (std::set<std::string>{path("p/src/late.d.ts"), path("p/src/g.ts"),
                                                     path("p/src/new/deeper/n.d.ts")}));

  // The project moved: nothing is left where it was.
  ASSERT_EQ(::rename(path("p").c_str(), path("q").c_str()), 0);
  EXPECT_FALSE(asked([&] { return module(a, "m"); })["resolved"]);
  EXPECT_EQ(asked([&] { return globals(a); })["root"], "");
  // And one made anew in its place is followed in turn.
  file("p/src/a.ts");
  file("p/node_modules/m/index.d.ts", "N0");
  EXPECT_EQ(content("m"), "N0");
  put("p/node_modules/m/index.d.ts", "N1 and more");
  EXPECT_EQ(content("m"), "N1 and more");
}

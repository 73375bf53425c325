// The fv_ts_ commands through the dispatcher (on the command thread) and the command harness,
// and against TypeScript's own resolver on the front end's installed packages.
#include <gtest/gtest.h>

#include "fileviewer/ts/disk.h"
#include "fileviewer/ts/parse.h"
#include "fileviewer/ts/paths.h"
#include "fileviewer/ts/ts.h"
#include "harness/call_all.h"
#include "platform/process.h"
#include "shell/shell_test_util.h"
#include "ts_fixture.h"

using namespace velmaro;
using namespace velmaro::shell;

namespace {

// Drives the type lookup commands from the outside and checks the JSON they answer. The fixture's
// tests build a small source tree, send arguments as JSON text through the shell and parse the
// answer text back. The front end tests need no fixture: they run on the installed packages, first
// through the command harness and then by calling the resolver directly and comparing its entries
// with those a node script prints.
class TsCommands : public tstest::Tree {
 protected:
  Answer call(const std::string& name, const Json& args) { return shell_.call(name, args.dump()); }

  test_util::ShellFixture shell_;
};

// Joined by literal concatenation, so VELMARO_SOURCE_DIR has to expand to a string literal.
const std::string kFrontend = VELMARO_SOURCE_DIR "/frontend";

// One answer of the command harness.
Json harness(const std::string& name, const Json& args) {
  // The harness takes a call as one line, the command name, a space and the JSON arguments. Any
  // other number of answer lines than one gives null, which the caller's is_object check then
  // reports.
  auto lines = harness::call_all({name + " " + args.dump()});
  if (lines.size() != 1) return nullptr;
  return Json::parse(lines[0])["ok"];
}

// Follows symbolic links to the file itself, and gives the path back unchanged when that fails, so
// a missing file still shows up readably in a failed comparison.
std::string real(const std::string& p) {
  std::error_code ec;
  auto c = std::filesystem::canonical(p, ec);
  return ec ? p : c.string();
}

TEST_F(TsCommands, ArgumentsAreCheckedAndAnswersKeepTheirKeyOrder) {
  Answer missing = call("fv_ts_resolve_module", {{"fromFile", path("a.ts")}});
  EXPECT_NE(missing.error.find("missing required key moduleName"), std::string::npos);
  Answer wrong = call("fv_ts_global_dts", {{"fromFile", 3}});
  EXPECT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error.find("invalid args `fromFile` for command `fv_ts_global_dts`"),
            std::string::npos);

  // A module that cannot be resolved is no command error: the call answers normally, with resolved
  // false and the message inside the answer. The exact text is compared because parsing it would
  // lose sight of the key order.
  Answer alias = call("fv_ts_resolve_alias", {{"fromFile", path("a.ts")}, {"moduleName", "@/x"}});
  EXPECT_EQ(answer_json_text(alias),
            "{\"resolved\":false,\"entry\":null,\"files\":[],\"types_field\":null,"
            "\"error\":\"别名 @/x 未能解析\"}");
}

// Every file references the next: the collection goes 512 levels deep on the command thread.
TEST_F(TsCommands, ALongReferenceChainFitsTheCommandThread) {
  // The files run from f0 to f599, and the last one points at f600, which does not exist. That is
  // more than the 512 expected below, so the collection has to stop by its own limit and not
  // because the chain ends.
  for (int i = 0; i < 600; ++i)
    file("chain/f" + std::to_string(i) + ".d.ts",
         "export * from './f" + std::to_string(i + 1) + "';\n");
  // The starting point is the folder itself, and ./f0.d.ts is looked up inside it.
  Answer a =
      call("fv_ts_resolve_module", {{"fromFile", path("chain")}, {"moduleName", "./f0.d.ts"}});
  ASSERT_TRUE(a.ok()) << a.error;
  Json files = Json::parse(answer_json_text(a))["files"];
  EXPECT_EQ(files.size(), 512u);
  // Index 511 holding f511 shows that the list follows the chain from f0 without gaps.
  EXPECT_EQ(files[511]["virtual_path"], path("chain/f511.d.ts"));
}

// A tsconfig.json whose typeRoots nest 200,000 levels deep (400 KB, far below the reading cap) is
// passed over like one that does not parse, and the next configuration is read.
TEST_F(TsCommands, AConfigurationNestedTooDeepIsPassedOver) {
  std::string deep = std::string(200000, '[') + std::string(200000, ']');
  file("p/tsconfig.json",
       "{\"compilerOptions\": {\"types\": [\"jest\"], \"typeRoots\": " + deep + "}}");
  file("p/tsconfig.base.json", "{\"compilerOptions\": {\"types\": [\"vite/client\"]}}");
  // The folder form of vite/client: the name leads to a directory, and its index.d.ts is the
  // entry. Had the first configuration been used, its types would have named jest and this file
  // would not come first.
  file("p/node_modules/vite/client/index.d.ts");
  Answer g = call("fv_ts_global_dts", {{"fromFile", file("p/src/a.ts")}});
  ASSERT_TRUE(g.ok()) << g.error;
  Json answer = Json::parse(answer_json_text(g));
  EXPECT_EQ(answer["root"], path("p"));
  // Asserted, not expected, because the next line indexes the first element.
  ASSERT_FALSE(answer["files"].empty());
  EXPECT_EQ(answer["files"][0]["virtual_path"], path("p/node_modules/vite/client/index.d.ts"));
}

// The front end's real packages, from its entry file.
TEST(TsFrontEnd, ReactAsTheHarnessAnswersIt) {
  std::string main = kFrontend + "/src/main.tsx";
  Json r = harness("fv_ts_resolve_module", {{"fromFile", main}, {"moduleName", "react"}});
  ASSERT_TRUE(r.is_object()) << r;
  EXPECT_TRUE(r["resolved"]);
  // The declarations come from the separate @types package, not from the react folder.
  EXPECT_EQ(r["entry"], kFrontend + "/node_modules/@types/react/index.d.ts");
  std::set<std::string> files;
  for (const Json& f : r["files"]) files.insert(f["virtual_path"]);
  // One file of the same package and one of another package, so the collection has to cross
  // package borders.
  EXPECT_TRUE(files.count(kFrontend + "/node_modules/@types/react/global.d.ts"));
  EXPECT_TRUE(files.count(kFrontend + "/node_modules/csstype/index.d.ts"));

  Json g = harness("fv_ts_global_dts", {{"fromFile", main}});
  EXPECT_EQ(g["root"], kFrontend);
  bool env = false;
  // The position in the list does not matter, only that the file is somewhere in it.
  for (const Json& f : g["files"])
    env = env || f["virtual_path"] == kFrontend + "/src/vite-env.d.ts";
  EXPECT_TRUE(env);
}

TEST(TsFrontEnd, MatchesTypeScriptsOwnResolver) {
  // A fixed list, so that packages added to the front end later do not change the cases: the
  // bare imports of the front end's sources and a few more.
  const std::vector<std::string> modules = {"react",
                                            "react/jsx-runtime",
                                            "@babel/core",
                                            "typescript",
                                            "react-dom",
                                            "react-dom/client",
                                            "styled-components",
                                            "react-i18next",
                                            "i18next",
                                            "lucide-react",
                                            "react-router-dom",
                                            "zustand",
                                            "chess.js",
                                            "xlsx",
                                            "unified",
                                            "semver",
                                            "remark-gfm",
                                            "rehype-sanitize",
                                            "rehype-raw",
                                            "rehype-highlight",
                                            "react-markdown",
                                            "pdfjs-dist",
                                            "monaco-editor",
                                            "mermaid",
                                            "docx-preview"};

  auto node = platform::find_program("node");
  // A missing node fails the test instead of skipping it.
  ASSERT_TRUE(node) << "node runs TypeScript's resolver";
  std::string main = kFrontend + "/src/main.tsx";
  platform::RunOptions o;
  // The script gets the front end folder and the importing file first, and each argument after
  // them is a module name. It prints one JSON object keyed by those names.
  o.spawn.argv = {*node, VELMARO_SOURCE_DIR "/tests/fileviewer/ts/ts_oracle.mjs", kFrontend, main};
  o.spawn.argv.insert(o.spawn.argv.end(), modules.begin(), modules.end());
  o.timeout = std::chrono::seconds(120);
  auto run = platform::run(o);
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status.success()) << run->err;
  Json oracle = Json::parse(run->out);

  for (const std::string& m : modules) {
    Json ours = Json::parse(answer_json_text(ts::resolve_module(main, m)));
    // Only our entry goes through real(), since it may be spelled through a package link; the
    // script's paths are compared as printed and so have to be free of links already. Two
    // unresolved answers both become "(none)" and count as agreement.
    std::string got = ours["entry"].is_string() ? real(ours["entry"]) : "(none)";
    std::string want = oracle[m].is_string() ? oracle[m].get<std::string>() : "(none)";
    EXPECT_EQ(got, want) << m;
    // Every file an entry references by path is listed.
    if (!ours["entry"].is_string()) continue;
    std::set<std::string> files;
    for (const Json& f : ours["files"]) files.insert(f["virtual_path"]);
    std::string entry = ours["entry"];
    // The folder is cut from the entry as answered, not from its real path, because the listed
    // virtual paths are compared as text.
    std::string dir = entry.substr(0, entry.rfind('/'));
    for (const ts::RefValue& r :
         ts::reference_values(ours["files"][0]["content"].get<std::string>())) {
      // Dots are folded before the comparison: ../b.d.ts seen from /p/a becomes /p/b.d.ts.
      std::string ref = ts::normalize_lexically(ts::join(dir, r.value));
      // Other kinds of reference and paths without a file behind them are left out, so the check
      // covers only what could have been listed.
      if (r.kind == ts::RefValue::Kind::Path && ts::is_file(ref)) {
        EXPECT_TRUE(files.count(ref)) << m << ": " << ref;
      }
    }
  }

  // TypeScript finds built-ins as ambient modules; this lookup finds their files.
  std::string node_types = kFrontend + "/node_modules/@types/node/";
  // The node: prefix is dropped before the file is looked for, while fs/promises below leads into
  // a subfolder.
  EXPECT_EQ(Json::parse(answer_json_text(ts::resolve_module(main, "node:fs")))["entry"],
            node_types + "fs.d.ts");
  EXPECT_EQ(Json::parse(answer_json_text(ts::resolve_module(main, "fs/promises")))["entry"],
            node_types + "fs/promises.d.ts");
}

}  // namespace

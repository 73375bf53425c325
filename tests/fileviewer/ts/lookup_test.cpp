// Package type lookup and declaration collection on trees made by the tests.
#include <gtest/gtest.h>

#include "fileviewer/ts/collect.h"
#include "fileviewer/ts/packages.h"
#include "fileviewer/ts/paths.h"
#include "ts_fixture.h"

using namespace velmaro;
using namespace velmaro::ts;

namespace {

// Checks the parts beneath the commands one at a time: the path text rules, the search for
// packages and their type entries, and the collection of declarations. The path rules work on
// plain strings, while the other tests lay out small trees of files, links and FIFOs and search
// from a folder inside them. A collection reports through a CollectState, which carries the files
// taken, the paths seen and the bytes still allowed, so each scenario starts with a new one.
class Lookup : public tstest::Tree {};

// Keeps the order of collection, so the comparisons below check the order as well as the set.
std::vector<std::string> paths_of(const CollectState& s) {
  std::vector<std::string> out;
  for (const TsFile& f : s.files) out.push_back(f.virtual_path);
  return out;
}

TEST(TsPaths, PathTextRules) {
  struct Case {
    std::string in, normalized, virtual_path;
  };
  // Normalizing drops a .. that would climb above the root, but keeps it in a relative path: in
  // a/../../b the first one cancels a and the second remains. The virtual path leaves dots alone;
  // it strips the long path prefix, turns backslashes round and replaces bytes that are not UTF-8.
  const Case cases[] = {
      {"/p/src/./a/../b.ts", "/p/src/b.ts", "/p/src/./a/../b.ts"},
      {"/../../x", "/x", "/../../x"},
      {"a/../../b", "../b", "a/../../b"},
      {"\\\\?\\UNC\\server\\share\\x.d.ts", "\\\\?\\UNC\\server\\share\\x.d.ts",
       "//server/share/x.d.ts"},
      {"\\\\?\\C:\\p\\a.d.ts", "\\\\?\\C:\\p\\a.d.ts", "C:/p/a.d.ts"},
      {"/p/\xff.d.ts", "/p/\xff.d.ts", "/p/\xEF\xBF\xBD.d.ts"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_lexically(c.in), c.normalized) << c.in;
    EXPECT_EQ(to_virtual_path(c.in), c.virtual_path) << c.in;
  }
  // Everything from .pnpm/ through the inner node_modules/ is cut out. The lock.yaml path has no
  // inner node_modules and stays as it is.
  EXPECT_EQ(pnpm_rewrite("C:/p/node_modules/.pnpm/react@18/node_modules/react/index.d.ts"),
            "C:/p/node_modules/react/index.d.ts");
  EXPECT_EQ(pnpm_rewrite("/p/node_modules/.pnpm/lock.yaml"), "/p/node_modules/.pnpm/lock.yaml");
  EXPECT_EQ(types_name("@babel/core"), "babel__core");
  EXPECT_EQ(types_name("@scope/pkg/sub"), "scope__pkg__sub");
  EXPECT_EQ(types_name("lodash"), "lodash");
  // The target's dots are folded first. From pages the way then goes up one level and down into
  // components; a target below the folder gets ./ in front, and the folder itself is a single dot.
  EXPECT_EQ(relative_specifier("/p/src/pages", "/p/./src/components/Button"),
            "../components/Button");
  EXPECT_EQ(relative_specifier("/p/src", "/p/src/x"), "./x");
  EXPECT_EQ(relative_specifier("/p/src", "/p/src"), ".");
}

TEST_F(Lookup, PackagesAndTheirEntries) {
  std::string react = folder("node_modules/react");
  manifest("node_modules/react", {{"types", "index.d.ts"}});
  std::string react_entry = file("node_modules/react/index.d.ts");
  std::string start = folder("p/src");
  // The package lies two levels above the start, so the search has to climb from p/src through p
  // to the root of the tree.
  EXPECT_EQ(find_package_dir(start, "react"), react);
  EXPECT_EQ(package_type_entry(react), react_entry);

  // `main` as .d.ts, else the fallbacks in their order.
  manifest("m", {{"main", "dist/cjs/index.js"}});
  std::string cjs = file("m/dist/cjs/index.d.ts");
  // Made before dist/index.d.ts, yet tried after it: the order of the fallbacks is fixed and does
  // not depend on which file is older.
  file("m/lib/index.d.ts");
  std::string dist = file("m/dist/index.d.ts");
  EXPECT_EQ(package_type_entry(path("m")), cjs);
  std::filesystem::remove(cjs);
  EXPECT_EQ(package_type_entry(path("m")), dist);
  std::filesystem::remove(dist);
  EXPECT_EQ(package_type_entry(path("m")), path("m/lib/index.d.ts"));

  // A `types` that is not a string hides `typings`.
  manifest("t", {{"types", {"a.d.ts"}}, {"typings", "b.d.ts"}});
  file("t/b.d.ts");
  // The manifest as a whole is still read; only the field with the wrong type stays empty.
  auto m = read_package_manifest(path("t"));
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->types);
  EXPECT_EQ(package_type_entry(path("t")), std::nullopt);
  manifest("u", {{"typings", "b.d.ts"}});
  EXPECT_EQ(read_package_manifest(path("u"))->types, "b.d.ts");
}

TEST_F(Lookup, TypesPackagesAndBuiltins) {
  std::string babel = file("node_modules/@types/babel__core/index.d.ts");
  std::string fs = file("node_modules/@types/node/fs.d.ts");
  std::string promises = file("node_modules/@types/node/fs/promises.d.ts");
  file("node_modules/@types/node/index.d.ts");
  std::string start = folder("p/src");
  EXPECT_EQ(find_types_package_entry(start, "@babel/core"), babel);
  EXPECT_EQ(node_builtin_types(start, "node:fs"), fs);
  EXPECT_EQ(node_builtin_types(start, "fs"), fs);
  EXPECT_EQ(node_builtin_types(start, "fs/promises"), promises);
  // A name that is not a built-in finds nothing, even though the index file is there to fall back
  // on.
  EXPECT_EQ(node_builtin_types(start, "left-pad"), std::nullopt);
  // A built-in without a file of its own falls back to the index, as no os.d.ts was made.
  EXPECT_EQ(node_builtin_types(start, "os"), path("node_modules/@types/node/index.d.ts"));
  EXPECT_EQ(resolve_type_reference(start, "@babel/core"), babel);
  EXPECT_EQ(find_types_subpath(start, "node", "fs/promises"), promises);
}

TEST_F(Lookup, StartReachedThroughALinkUsesItsRealPath) {
  std::string pkg = folder("real/node_modules/pkg");
  file("real/node_modules/pkg/index.d.ts");
  file("real/node_modules/@types/other/index.d.ts");
  folder("real/project/src");
  link(path("real/project"), "elsewhere/project");
  // Climbing this path as text passes elsewhere and the tree's root, and neither has a
  // node_modules. Only the real path, real/project/src, leads up to real/node_modules.
  std::string start = path("elsewhere/project/src");
  auto dir = find_package_dir(start, "pkg");
  ASSERT_TRUE(dir);
  // Both sides are made canonical, since the answer may be spelled through the link or not.
  EXPECT_EQ(std::filesystem::canonical(*dir), std::filesystem::canonical(pkg));
  EXPECT_TRUE(find_types_package_entry(start, "other"));
}

TEST_F(Lookup, CollectionFollowsReferencesWithinItsBudget) {
  // Two files that reference each other; a 4 MiB file referenced twice.
  std::string big(4u << 20, 'x');
  file("c/big.d.ts", big);
  std::string a = file("c/a.d.ts", "/// <reference path=\"b.d.ts\" />\nimport x from './big';\n");
  // ./a.js leads back to a.d.ts, so the two files form a cycle, and the collection ends because a
  // file already seen is not taken again.
  file("c/b.d.ts", "export * from './a.js';\nexport * from \"./big\";\n");
  CollectState s;
  collect_declarations(a, s);
  EXPECT_EQ(paths_of(s), (std::vector<std::string>{path("c/a.d.ts"), path("c/b.d.ts")}));
  // The large file is not listed but is marked as seen.
  EXPECT_TRUE(s.seen.count(path("c/big.d.ts")));

  // With 23 MiB used, a 2 MiB file is skipped and a later 500 KiB one taken.
  file("d/two.d.ts", std::string(2u << 20, 'y'));
  file("d/half.d.ts", std::string(500u << 10, 'z'));
  std::string root = file("d/root.d.ts", "import './x';\nfrom './two';\nfrom './half';\n");
  CollectState budget;
  // The field holds the bytes left, not the bytes used, so 23 MiB are taken off the full budget.
  budget.budget = kByteBudget - (23u << 20);
  collect_declarations(root, budget);
  // The file that does not fit is skipped without ending the collection, and ./x, which does not
  // exist, adds nothing.
  EXPECT_EQ(paths_of(budget), (std::vector<std::string>{path("d/root.d.ts"), path("d/half.d.ts")}));

  // One reference per line, the first marker in order wins; invalid UTF-8 is kept as U+FFFD.
  file("node_modules/x/index.d.ts");
  file("node_modules/y/index.d.ts");
  std::string mixed = file("e/m.d.ts", "const a = require('x'); import b from 'y';\n\xff\n");
  CollectState one;
  collect_declarations(mixed, one);
  // The winner is y although require('x') stands further left: the order is that of the markers,
  // not of their places in the line.
  EXPECT_EQ(paths_of(one),
            (std::vector<std::string>{path("e/m.d.ts"), path("node_modules/y/index.d.ts")}));
  EXPECT_NE(one.files[0].declaration->json.find("\xEF\xBF\xBD"), std::string::npos);

  // Addresses and data are no files; a .js import looks for its declarations first.
  file("f/util.d.ts");
  file("f/util.js");
  std::string f = file("f/a.d.ts",
                       "import a from 'https://x/y';\nimport b from 'data:text/plain,x';\n"
                       "export * from './util.js';\n");
  auto refs = scan_references(path("f"), slurp(f));
  ASSERT_EQ(refs.size(), 1u);
  // Normalized before comparing, as a found path may still carry the ./ of its specifier.
  EXPECT_EQ(normalize_lexically(refs[0]), path("f/util.d.ts"));
}

TEST_F(Lookup, PackageStoreLayoutIsListedUnderTheProjectsPaths) {
  // pnpm: node_modules/react links into the store, whose folder also holds the dependencies.
  std::string store = "p/node_modules/.pnpm/@types+react@18/node_modules/";
  manifest(store + "@types/react", {{"types", "index.d.ts"}});
  file(store + "@types/react/index.d.ts", "import * as CSS from 'csstype';\n");
  manifest(store + "csstype", {{"types", "index.d.ts"}});
  file(store + "csstype/index.d.ts", "export type A = 1;\n");
  // Only react is linked into the project. csstype can be reached just from the real folder of
  // react, where it is a neighbour in the store.
  link(path(store + "@types/react"), "p/node_modules/@types/react");
  CollectState s;
  collect_declarations(path("p/node_modules/@types/react/index.d.ts"), s);
  // The second path does not exist on disk: the file was read from the store and is listed under
  // the name left after the store part is cut out.
  EXPECT_EQ(paths_of(s), (std::vector<std::string>{path("p/node_modules/@types/react/index.d.ts"),
                                                   path("p/node_modules/csstype/index.d.ts")}));
}

TEST_F(Lookup, FifosNeverStallAndCountAsMissing) {
  fifo("node_modules/pkg/package.json");
  fifo("node_modules/pkg/index.d.ts");
  std::string pkg = path("node_modules/pkg");
  // No writer ever opens these FIFOs, so a blocking open would hang the test. Both the manifest
  // and the index.d.ts fallback have to refuse them.
  EXPECT_FALSE(read_package_manifest(pkg));
  EXPECT_EQ(package_type_entry(pkg), std::nullopt);
  CollectState s;
  collect_declarations(path("node_modules/pkg/index.d.ts"), s);
  EXPECT_TRUE(s.files.empty());
}

}  // namespace

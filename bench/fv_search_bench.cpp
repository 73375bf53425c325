// Content search, replace in files and name search against their command-line peers, in the same
// run, on a generated tree: 100,000 source-like files (about 400 MB) in 10,000 folders, 5 % of them
// GBK and 2 % binary, plus a node_modules of 20,000 files.
//  - fv_search_files through rg (a rare literal, limit 500) against rg with the same arguments;
//  - a frequent pattern, limit 500, against `rg … | head -n 500`, and the peak memory of a search
//    with 500 hits against one with 50,000 available (flat: the output is read as a stream);
//  - the built-in engine against `rg -j1` with the same options, and `grep -rnP` for reference;
//  - fv_replace_in_files over 2,000 files against `rg -l0 | xargs -0 sed -i` plus `sync`;
//  - fv_search_files_by_name against `find` with the same prunes and `-iname`.
//
//   bench_fv_search [scratch folder, default $TMPDIR] [replace: only the replace comparison]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "fileviewer/encoding.h"
#include "fileviewer/name_search.h"
#include "fileviewer/replace.h"
#include "fileviewer/search.h"
#include "fileviewer/skip_dirs.h"
#include "platform/process.h"

using namespace velmaro;
using namespace velmaro::fileviewer;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

void write_bytes(const std::string& p, const std::string& bytes) {
  int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

// About 4 KiB of code-like text; `rare` puts the rare word into one line.
std::string source_text(std::mt19937& rng, bool rare) {
  static const char* words[] = {"const",  "value",  "return", "function", "index",  "result",
                                "import", "export", "string", "number",   "config", "handler"};
  std::string out;
  int lines = 90 + static_cast<int>(rng() % 20);
  for (int l = 0; l < lines; ++l) {
    out += "  ";
    int n = 4 + static_cast<int>(rng() % 6);
    for (int w = 0; w < n; ++w) {
      out += words[rng() % std::size(words)];
      out += w + 1 < n ? " " : ";\n";
    }
    if (rare && l == lines / 2) out += "  // zqxjv marker\n";
  }
  return out;
}

void make_tree(const std::string& root, int folders, int per, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string gbk_line = *encode_gbk("// 中文注释 const value\n");
  for (int d = 0; d < folders; ++d) {
    std::string dir = root + "/d" + std::to_string(d);
    fs::create_directories(dir);
    for (int f = 0; f < per; ++f) {
      int k = d * per + f;
      std::string name = dir + "/f" + std::to_string(f);
      if (k % 50 == 7) {  // 2 % binary
        std::string bin(4096, '\0');
        for (auto& c : bin) c = static_cast<char>(rng());
        write_bytes(name + ".bin", bin);
      } else if (k % 20 == 3) {  // 5 % GBK
        std::string text;
        for (int l = 0; l < 100; ++l) text += gbk_line;
        write_bytes(name + ".txt", text);
      } else {
        write_bytes(name + ".ts", source_text(rng, k % 997 == 0));
      }
    }
  }
}

double ms_of(const std::function<void()>& fn) {
  auto t = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median_ms(const std::function<void()>& fn, int runs = 5) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) v.push_back(ms_of(fn));
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void run_quiet(std::vector<std::string> argv, std::optional<std::string> cwd = std::nullopt) {
  platform::RunOptions o;
  o.spawn.argv = std::move(argv);
  o.spawn.cwd = std::move(cwd);
  o.spawn.pipe_stdout = false;
  o.spawn.pipe_stderr = false;
  (void)platform::run(o);
}

void report(const char* what, double ours, double peer, double goal) {
  std::printf("%-50s %9.1f ms vs %9.1f ms -> %.2fx (goal <= %.2fx)\n", what, ours, peer,
              ours / peer, goal);
}

// The peak resident memory of `fn` run in a child process of its own, in KiB.
long peak_rss_kib(const std::function<void()>& fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    fn();
    ::_exit(0);
  }
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  return ru.ru_maxrss;
}

FvSearchOpts options(uint32_t limit) {
  FvSearchOpts o;
  o.regex = false;
  o.case_sensitive = true;
  o.max_results = limit;
  return o;
}

std::vector<std::string> rg_argv(const std::string& pattern, const std::string& root,
                                 const FvSearchOpts& o, std::vector<std::string> extra = {}) {
  std::vector<std::string> a = {"rg",           "--no-config",   "--json",
                                "--no-heading", "--color=never", "--no-messages",
                                "--line-number"};
  a.insert(a.end(), extra.begin(), extra.end());
  for (auto& f : ripgrep_filter_args(o)) a.push_back(f);
  a.insert(a.end(), {"--", pattern, root});
  return a;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string join_quoted(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) out += shell_quote(a) + " ";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
  std::string root = base + "/velmaro-search-bench-" + std::to_string(::getpid());
  std::string tree = root + "/tree";
  bool only_replace = argc > 2 && std::string_view(argv[2]) == "replace";
  double ours = 0, peer = 0;
  if (!only_replace) {
    std::printf("generating the tree under %s ...\n", root.c_str());
    make_tree(tree, 10'000, 10, 1);
    make_tree(tree + "/node_modules", 200, 100, 2);
    run_quiet({"sync"});
    // Warm the page cache for both sides.
    run_quiet({"rg", "--no-config", "-c", "zzzz-none", tree});

    // 1. A rare literal through rg.
    FvSearchOpts rare = options(500);
    ours = median_ms([&] { (void)search_files(tree, "zqxjv", rare); });
    peer = median_ms([&] { run_quiet(rg_argv("zqxjv", tree, rare), tree); });
    report("rare literal through rg vs rg", ours, peer, 1.10);

    // 2. A frequent pattern, limit 500, against rg | head.
    FvSearchOpts frequent = options(500);
    ours = median_ms([&] { (void)search_files(tree, "value", frequent); });
    std::string pipe = "cd " + shell_quote(tree) + " && " +
                       join_quoted(rg_argv("value", tree, frequent)) + "| head -n 500 >/dev/null";
    peer = median_ms([&] { run_quiet({"sh", "-c", pipe}); });
    report("frequent pattern, limit 500 vs rg | head -n 500", ours, peer, 1.2);
    long rss_500 = peak_rss_kib([&] { (void)search_files(tree, "value", options(500)); });
    long rss_rare = peak_rss_kib([&] { (void)search_files(tree, "zqxjv", options(500)); });
    long rss_50k = peak_rss_kib([&] { (void)search_files(tree, "value", options(50'000)); });
    std::printf(
        "peak RSS: rare %ld KiB, frequent limit 500 %ld KiB, frequent limit 50,000 %ld KiB\n",
        rss_rare, rss_500, rss_50k);

    // 3. The built-in engine (rg off PATH) against rg -j1 and grep -rnP.
    std::string path_before = std::getenv("PATH");
    std::string empty = root + "/no-tools";
    fs::create_directories(empty);
    ::setenv("PATH", empty.c_str(), 1);
    ours = median_ms([&] { (void)search_files(tree, "zqxjv", rare); }, 3);
    ::setenv("PATH", path_before.c_str(), 1);
    peer = median_ms([&] { run_quiet(rg_argv("zqxjv", tree, rare, {"-j1"}), tree); }, 3);
    report("built-in engine vs rg -j1", ours, peer, 2.5);
    std::vector<std::string> grep = {"grep", "-rnP", "-I"};
    for (std::string_view name : SKIP_DIR_NAMES)
      grep.push_back("--exclude-dir=" + std::string(name));
    grep.insert(grep.end(), {"--", "zqxjv", tree});
    double grep_ms = median_ms([&] { run_quiet(grep); }, 3);
    report("built-in engine vs grep -rnP (reference)", ours, grep_ms, 99);
  }

  // 4. Replace over 2,000 files: each side gets its own fresh copy of the same files.
  auto fresh = [&](const std::string& dir) {
    fs::remove_all(dir);
    make_tree(dir, 200, 10, 3);
    for (int d = 0; d < 200; ++d)
      for (int f = 0; f < 10; ++f) {
        std::string p = dir + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".ts";
        if (!fs::exists(p)) write_bytes(p, "const value = 1;\n");
      }
    run_quiet({"sync"});
  };
  std::vector<double> mine, theirs;
  for (int i = 0; i < 3; ++i) {
    fresh(root + "/rep-a");
    mine.push_back(
        ms_of([&] { (void)replace_in_files(root + "/rep-a", "value", "amount", options(0)); }));
    fresh(root + "/rep-b");
    std::string sed = "rg --no-config -l0 -F -- value " + shell_quote(root + "/rep-b") +
                      " | xargs -0 sed -i 's/value/amount/g' && rg --no-config -l0 -F -- amount " +
                      shell_quote(root + "/rep-b") + " | xargs -0 sync";
    theirs.push_back(ms_of([&] { run_quiet({"sh", "-c", sed}); }));
  }
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  report("replace over 2,000 files vs rg | xargs sed -i; sync", mine[1], theirs[1], 1.5);

  if (only_replace) {
    fs::remove_all(root);
    return 0;
  }

  // 5. Name search against find with the same prunes.
  std::vector<std::string> find = {"find", tree, "("};
  for (size_t i = 0; i < SKIP_DIR_NAMES.size(); ++i) {
    if (i) find.push_back("-o");
    find.insert(find.end(), {"-iname", std::string(SKIP_DIR_NAMES[i])});
  }
  find.insert(find.end(), {")", "-type", "d", "-prune", "-o", "-iname", "*f7*", "-print"});
  ours = median_ms([&] { (void)search_files_by_name(tree, "F7", 100'000); });
  peer = median_ms([&] { run_quiet(find); });
  report("name search vs find -iname with prunes", ours, peer, 1.2);
  if (platform::find_program("fdfind")) {
    double fd = median_ms([&] { run_quiet({"fdfind", "-u", "-i", "f7", tree}); });
    report("name search vs fdfind (reference)", ours, fd, 99);
  }

  fs::remove_all(root);
  return 0;
}

// Content search below a workspace folder (fv_search_files): through rg when it can be started,
// else (and when rg fails) through the built-in walk, reader and regular expressions. The
// options, the rg filter arguments, the walk and the reader are shared with replace-in-files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/args.h"
#include "common/expected.h"
#include "fileviewer/glob.h"
#include "fileviewer/search_regex.h"
#include "fileviewer/walk.h"

namespace velmaro::fileviewer {

struct FvSearchOpts {
  bool regex = false;
  bool case_sensitive = false;
  bool whole_word = false;
  std::optional<std::string> include_glob, exclude_glob;
  uint32_t max_results = 0;  // 0: kDefaultHitLimit
};

struct FvSearchMatch {
  std::string path;  // the root as given joined with the path below it (display form)
  uint32_t line = 0;
  uint32_t column = 0;     // 1 + characters before the match
  std::string line_text;   // at most kLineTextChars characters, no line break
  std::string match_text;  // never cut
};

inline constexpr uint32_t kDefaultHitLimit = 2000;
inline constexpr size_t kSearchFileLimit = 2'097'152;
inline constexpr size_t kLineTextChars = 400;
inline constexpr std::string_view kLogTarget = "quorvel_lib::fileviewer";

// The `opts` record ("missing field `regex`", "invalid type: …" as the argument reader words it).
std::optional<FvSearchOpts> read_search_opts(const Field& f, std::string* error);
nlohmann::ordered_json to_json(const FvSearchMatch& m);

Expected<std::vector<FvSearchMatch>> search_files(const std::string& root,
                                                  const std::string& pattern,
                                                  const FvSearchOpts& opts);

// --- shared with replace-in-files -------------------------------------------------------------

// "rg" when `rg --version` runs, else the PATH search's answer; looked up anew on every call.
std::optional<std::string> find_ripgrep();
// Literal or expression, case, whole word, include and exclude globs, the skipped folders, the
// size limit.
std::vector<std::string> ripgrep_filter_args(const FvSearchOpts& opts);
Expected<SearchRegex> build_search_regex(std::string_view pattern, const FvSearchOpts& opts);
Expected<GlobFilter> build_glob_filter(const FvSearchOpts& opts);

// What rg is given as the folder to search, and how its paths turn back into ones below the root
// as the caller gave it. rg runs in the folder itself and gets its physical path, so its globs
// see the paths below the root whatever links or "build" folders lie above it.
struct RipgrepRoot {
  std::string root;      // as given
  std::string argument;  // the physical path
  // The root as given joined with what follows `argument` in `printed` (bytes kept).
  std::string below(std::string_view printed) const;
};
RipgrepRoot ripgrep_root(const std::string& root);

// The regular files below root that the filter allows, depth first in file-system order, never
// through links or into skipped folders; `visit` answers false to stop.
void walk_search_files(const std::string& root, const GlobFilter& filter,
                       const std::function<bool(const WalkEntry& file)>& visit);
// The text of a regular text file of at most 2 MiB, `name` in the folder open at `folder_fd`
// (never through a link); nullopt for anything else or on failure.
std::optional<std::string> read_search_text(int folder_fd, const std::string& name);

// --- the parts below, for tests and the fuzz harness ------------------------------------------

// One line of rg's JSON output: the hits of a "match" message appended to `out` until it holds
// `limit`; anything else is skipped. Texts rg gives as {"bytes": …} (not UTF-8) are decoded.
void parse_ripgrep_line(std::string_view line, const RipgrepRoot& root, size_t limit,
                        std::vector<FvSearchMatch>& out);

Expected<std::vector<FvSearchMatch>> search_with_ripgrep(const std::string& program,
                                                         const std::string& root,
                                                         const std::string& pattern,
                                                         const FvSearchOpts& opts, size_t limit);
Expected<std::vector<FvSearchMatch>> search_builtin(const std::string& root,
                                                    const std::string& pattern,
                                                    const FvSearchOpts& opts, size_t limit);

}  // namespace velmaro::fileviewer

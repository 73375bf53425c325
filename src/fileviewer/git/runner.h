// How every git command of the file viewer starts git and reads what it printed.
//
// Each command runs git afresh in the folder the page gave; nothing of git stays open between
// two commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/answer.h"
#include "common/expected.h"

namespace velmaro::git {

// Records are built with their keys in the order the page receives them.
using OJson = nlohmann::ordered_json;
Answer answer(const OJson& value);

// Everything git printed, held whole, and how it ended (-1 when a signal ended it).
struct GitOutput {
  std::string out;
  std::string err;
  int code = -1;
};

// The per-run environment choices on top of the ones every run gets.
struct GitEnv {
  bool read_only = false;  // a query: git takes no optional locks, so it never competes with the
                           // user's own git for index.lock
  bool english = false;    // the caller matches git's English wording: LC_ALL=C
  bool network = false;    // talks to a remote: never prompt, never hang on a dead link
};

// Starts `git -c core.quotepath=false -c core.fsmonitor=false -C <dir> <args...>` without a
// terminal and with stdin from /dev/null. Fails only when git cannot be started.
Expected<GitOutput> run_git(const std::string& dir, const std::vector<std::string>& args,
                            GitEnv env = {});

// git's stdout as text on exit code 0; otherwise git's own message (stderr, else stdout,
// trimmed), else "git <args> 执行失败（退出码 N）".
Expected<std::string> run_git_text(const std::string& dir, const std::vector<std::string>& args,
                                   GitEnv env = {});

// The error text of a finished run, as run_git_text reports it.
std::string git_failure_text(const GitOutput& o, const std::vector<std::string>& args);

// "rev-parse --abbrev-ref HEAD", trimmed; "HEAD" when detached, "" when it cannot be read.
std::string current_branch(const std::string& dir);

// One side of a file comparison.
struct FileSide {
  std::string text;
  bool binary = false;
  bool truncated = false;
};

inline constexpr size_t kBinaryWindow = 8000;
inline constexpr size_t kRevisionCap = 2 * 1024 * 1024;
inline constexpr std::string_view kRevisionCutMarker = "\n…（内容过大，已截断）\n";

// `git show <rev>:<file>`: empty when git cannot show it, binary when a zero byte is among the
// first 8000, cut at 2 MiB with the marker. Never fails.
FileSide read_revision_file(const std::string& dir, const std::string& rev,
                            const std::string& file);
// The decision read_revision_file makes on git's raw output.
FileSide file_side_from(std::string_view raw);

// Lines split at "\n", trimmed, empty ones dropped.
std::vector<std::string> trimmed_nonempty_lines(std::string_view text);
// The same, without the "<remote>/HEAD" lines.
std::vector<std::string> remote_branch_lines(std::string_view text);

// A value from the page that git would read as an option ("-f", "--output=...") is refused:
// "<what>不能以“-”开头：<value>"; so is one holding U+0000, which git would get cut short there
// (another name: "main\0x" deletes "main"): "<what>中含有 U+0000：<value>". Done when the
// value is fine.
Expected<void> check_option(std::string_view value, std::string_view what);

// Unsigned 32-bit decimal with one optional leading "+"; nullopt on anything else.
std::optional<uint32_t> parse_u32(std::string_view s);
// Signed 64-bit decimal with one optional leading sign; 0 on anything else.
int64_t parse_i64_or_zero(std::string_view s);

}  // namespace velmaro::git

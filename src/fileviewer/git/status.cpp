// Repository state: is_repo, init, head, status and summary.
#include "fileviewer/git/status.h"

#include <sys/stat.h>

#include "common/text.h"
#include "fileviewer/git/git.h"
#include "fileviewer/git/runner.h"

namespace velmaro::git {
namespace {

// Blanks and "+" aside, anything but a number reads as 0.
uint32_t count_or_zero(std::string_view s) {
  return parse_u32(trim(s)).value_or(0);
}

// Takes the bracketed end of the branch header. "[ahead 2, behind 1]" loses its brackets, is cut
// at the comma and sets ahead to 2 and behind to 1. Other words, such as "gone", leave the counts
// as they were.
void read_tracking(std::string_view tracking, RepoStatus& st) {
  while (!tracking.empty() && (tracking.front() == '[' || tracking.front() == ']'))
    tracking.remove_prefix(1);
  while (!tracking.empty() && (tracking.back() == '[' || tracking.back() == ']'))
    tracking.remove_suffix(1);
  while (true) {
    size_t comma = tracking.find(',');
    std::string_view piece = trim(tracking.substr(0, comma));
    if (piece.size() >= 6) {
      if (piece.starts_with("ahead "))
        st.ahead = count_or_zero(piece.substr(6));
      else if (piece.size() > 6 && piece.starts_with("behind "))
        st.behind = count_or_zero(piece.substr(7));
    }
    if (comma == std::string_view::npos) break;
    tracking.remove_prefix(comma + 1);
  }
}

// Takes the header without its "## ". "main...origin/main [ahead 2]" gives branch main, upstream
// origin/main and ahead 2; a plain "main" leaves upstream unset.
void read_header(std::string_view header, RepoStatus& st) {
  // Before the first commit git puts a sentence in place of the bare branch name, worded
  // differently by older and newer versions.
  for (std::string_view prefix : {"No commits yet on ", "Initial commit on "}) {
    if (header.starts_with(prefix)) {
      st.branch = std::string(trim(header.substr(prefix.size())));
      return;
    }
  }
  // A branch name can hold neither a blank nor "[", nor two dots in a row, so " [" and "..."
  // cannot be part of one.
  size_t bracket = header.find(" [");
  std::string_view head = header.substr(0, bracket);
  if (bracket != std::string_view::npos) read_tracking(header.substr(bracket + 1), st);
  size_t dots = head.find("...");
  st.branch = std::string(trim(head.substr(0, dots)));
  // A detached HEAD gets the same name here as from current_branch.
  if (st.branch == "HEAD (no branch)") st.branch = "HEAD";
  if (dots != std::string_view::npos) {
    std::string_view rest = head.substr(dots + 3);
    std::string_view up = trim(rest.substr(0, rest.find("...")));
    if (!up.empty()) st.upstream = std::string(up);
  }
}

OJson entries_json(const std::vector<FileEntry>& list) {
  OJson a = OJson::array();
  for (const auto& e : list) a.push_back({{"path", e.path}, {"status", e.status}});
  return a;
}

OJson head_json(const RepoStatus& st) {
  OJson j = OJson::object();
  j["branch"] = st.branch;
  j["upstream"] = st.upstream ? OJson(*st.upstream) : OJson(nullptr);
  j["ahead"] = st.ahead;
  j["behind"] = st.behind;
  return j;
}

}  // namespace

// Each record is two status letters, a blank and the path, ended by a NUL. The first letter
// describes the index, the second the working tree, and one file can land in two lists.
EntryLists parse_status_entries(std::string_view records) {
  std::vector<std::string_view> tokens;
  while (!records.empty()) {
    size_t nul = records.find('\0');
    std::string_view t = records.substr(0, nul);
    if (!t.empty()) tokens.push_back(t);
    if (nul == std::string_view::npos) break;
    records.remove_prefix(nul + 1);
  }
  EntryLists lists;
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view t = tokens[i];
    // Two letters, a blank and at least one character of path make four.
    if (t.size() < 4) continue;
    char x = t[0], y = t[1];
    std::string path(t.substr(3));
    // A rename or copy is followed by its old path, which the lists do not show.
    if (x == 'R' || x == 'C' || y == 'R' || y == 'C') ++i;
    if (x == '?' && y == '?') {
      lists.untracked.push_back({std::move(path), "?"});
      continue;
    }
    if (x == '!' && y == '!') continue;
    // "MM a.txt" goes into both lists, so the path is copied here and not moved.
    if (x != ' ' && x != '?') lists.staged.push_back({path, std::string(1, x)});
    if (y != ' ' && y != '?') lists.unstaged.push_back({path, std::string(1, y)});
  }
  return lists;
}

// For "## main\0 M a.txt\0" the first NUL is at 7, so the header is the 4 characters from 3 on,
// and the entries start at 8. Output without such a header is read as entries only.
RepoStatus parse_status(std::string_view output) {
  RepoStatus st;
  size_t nul = output.find('\0');
  // The test for nul < 3 also keeps nul - 3 from wrapping around.
  if (nul == std::string_view::npos || nul < 3 || !output.starts_with("## ")) {
    st.entries = parse_status_entries(output);
    return st;
  }
  read_header(output.substr(3, nul - 3), st);
  st.entries = parse_status_entries(output.substr(nul + 1));
  return st;
}

Expected<RepoStatus> read_status(const std::string& dir) {
  // English: the branch header is matched word for word.
  auto out = run_git_text(dir, {"status", "--porcelain=v1", "-z", "--branch"},
                          GitEnv{.read_only = true, .english = true});
  if (!out) return failure(out.error());
  return parse_status(*out);
}

Answer is_repo(const std::string& path) {
  // An empty folder name would make git look at this program's own working folder.
  if (path.empty()) return Answer::value(false);
  // A nonzero exit is an answer, false; only a git that cannot be started is an error.
  auto r = run_git(path, {"rev-parse", "--is-inside-work-tree"}, GitEnv{.read_only = true});
  if (!r) return Answer::fail(r.error());
  return Answer::value(r->code == 0);
}

// Checks the folder itself first, so the page gets a clear message instead of git's complaint
// about -C. stat follows links, so a link to a folder is accepted.
Answer init(const std::string& path) {
  struct stat sb;
  if (path.empty() || ::stat(path.c_str(), &sb) != 0) return Answer::fail("目录不存在: " + path);
  if (!S_ISDIR(sb.st_mode)) return Answer::fail("不是一个目录: " + path);
  auto r = run_git_text(path, {"init"});
  if (!r) return Answer::fail(r.error());
  return Answer::null();
}

// Never fails: an empty path, a folder without a repository and a repository without commits all
// give null.
Answer head(const std::string& path) {
  if (path.empty()) return Answer::null();
  auto r = run_git_text(path, {"rev-parse", "HEAD"}, GitEnv{.read_only = true});
  if (!r) return Answer::null();
  std::string_view hash = trim(*r);
  return hash.empty() ? Answer::null() : Answer::value(std::string(hash));
}

Answer status(const std::string& path) {
  if (path.empty()) return Answer::fail("不是一个 Git 仓库: ");
  auto st = read_status(path);
  if (!st) {
    // Matching this wording works because read_status runs git in English.
    if (st.error().find("not a git repository") != std::string::npos)
      return Answer::fail("不是一个 Git 仓库: " + path);
    return Answer::fail(st.error());
  }
  OJson j = head_json(*st);
  j["staged"] = entries_json(st->entries.staged);
  j["unstaged"] = entries_json(st->entries.unstaged);
  j["untracked"] = entries_json(st->entries.untracked);
  return answer(j);
}

// The same reading as status, but with counts in place of the lists.
Answer summary(const std::string& path) {
  if (path.empty()) return Answer::fail("不是一个 Git 仓库: ");
  auto st = read_status(path);
  if (!st) return Answer::fail(st.error());
  OJson j = head_json(*st);
  size_t s = st->entries.staged.size(), u = st->entries.unstaged.size(),
         n = st->entries.untracked.size();
  j["staged"] = s;
  j["unstaged"] = u;
  j["untracked"] = n;
  // Counts list entries, not files: one file with both staged and unstaged changes adds 2.
  j["total"] = s + u + n;
  return answer(j);
}

}  // namespace velmaro::git

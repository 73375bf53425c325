// History: the log, commit details, commit files, file comparisons and file contents.
#include "fileviewer/git/history.h"

#include "common/text.h"
#include "fileviewer/git/git.h"
#include "fileviewer/git/runner.h"

namespace velmaro::git {
namespace {

// Answers questions about a repository's past: pages of the log, one commit's details and files,
// and file contents or differences. Each command checks its arguments, runs git afresh, cuts the
// output at the separators it asked git for and builds JSON or plain text. Listings go through
// parse_log and parse_name_status, which work on text alone. commit_file_diff instead uses
// read_revision_file, where an unreadable side comes back empty rather than as an error. The
// commands share nothing but constants.
constexpr const char* kEmptyHash = "提交 hash 不能为空";
constexpr const char* kHash = "提交 hash";
// A NUL ends each record and 0x1f parts the fields, so a body with line breaks stays in one piece.
// The field order is the index order parse_log relies on.
constexpr const char* kLogFormat = "--format=%H%x1f%an%x1f%ae%x1f%at%x1f%s%x1f%b%x00";
// A limit of 0 means 50 entries; anything above 500 is lowered to 500.
constexpr uint32_t kDefaultPage = 50, kMaxPage = 500;

// Reading history never needs a lock, and never runs a repository's diff or textconv drivers.
constexpr GitEnv kQuery{.read_only = true};

// Keeps empty pieces, so field positions stay fixed: an empty input gives one empty piece. The
// pieces point into the input, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return parts;
}

// git names files inside a revision with forward slashes: "src\a.txt" must be asked for as
// "src/a.txt".
std::string to_slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The blank test comes first because check_option lets an empty value through; it refuses only a
// leading "-" or a NUL.
Expected<void> check_hash(const std::string& hash) {
  if (trim(hash).empty()) return failure(std::string(kEmptyHash));
  return check_option(hash, kHash);
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::vector<LogEntry> parse_log(std::string_view output) {
  std::vector<LogEntry> entries;
  for (std::string_view piece : split(output, '\0')) {
    // git writes a line break after each record, behind its NUL, so from the second record on it
    // would end up at the front of the hash.
    while (!piece.empty() && (piece.front() == '\n' || piece.front() == '\r'))
      piece.remove_prefix(1);
    // What follows the last NUL is no record.
    if (trim(piece).empty()) continue;
    auto f = split(piece, '\x1f');
    if (f.size() < 5) continue;
    LogEntry e;
    e.hash = f[0];
    e.author = f[1];
    e.email = f[2];
    e.timestamp = parse_i64_or_zero(f[3]);
    e.subject = f[4];
    // The body is optional, and git ends it with a line break that the page does not need.
    if (f.size() > 5) e.body = trim(f[5]);
    entries.push_back(std::move(e));
  }
  return entries;
}

// Reads "M\0a.txt\0R100\0old.txt\0new.txt\0" as two entries: M for a.txt, and R for new.txt with
// old.txt as its old path. A status without a path after it is dropped.
std::vector<NameStatusEntry> parse_name_status(std::string_view output) {
  auto pieces = split(output, '\0');
  std::vector<NameStatusEntry> entries;
  size_t i = 0;
  // Only a status is trimmed; paths are taken as they are, since a file name may begin or end with
  // a blank.
  auto status_at = [&](size_t k) {
    std::string_view s = pieces[k];
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
  };
  while (i < pieces.size()) {
    std::string_view st = status_at(i++);
    // One empty piece before a status is skipped. The empty piece behind the final NUL ends the
    // loop here.
    if (st.empty()) {
      if (i >= pieces.size()) break;
      st = status_at(i++);
      if (st.empty()) continue;
    }
    if (i >= pieces.size()) break;
    std::string_view path = pieces[i++];
    if (path.empty()) continue;
    // Keeps the letter without the similarity score: "R100" becomes "R".
    NameStatusEntry e{std::string(path), std::string(1, st[0]), std::nullopt};
    // Renames and copies carry two paths, the old one first, so the path just stored moves to
    // old_path and the next piece takes its place.
    if (st[0] == 'R' || st[0] == 'C') {
      // Output that stops after the old path still yields an entry, with that path and no
      // old_path.
      if (i >= pieces.size()) {
        entries.push_back(std::move(e));
        break;
      }
      e.old_path = std::move(e.path);
      e.path = pieces[i++];
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string cap_patch(std::string patch) {
  if (patch.size() <= kPatchCap) return patch;
  // patch[cut] is the first byte to go. If a three-byte character starts at 524286, bytes 524288
  // and 524287 are continuation bytes, so the cut moves back to 524286. The marker is added on
  // top, so the result can be longer than the cap.
  size_t cut = kPatchCap;
  // Back up over continuation bytes so a character that straddles the cap goes whole.
  while (cut > 0 && (static_cast<unsigned char>(patch[cut]) & 0xC0) == 0x80) --cut;
  patch.resize(cut);
  patch += kPatchCutMarker;
  return patch;
}

Answer log(const std::string& path, uint32_t limit, uint32_t skip) {
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  uint32_t n = limit == 0 ? kDefaultPage : std::min(limit, kMaxPage);
  auto out = run_git_text(path,
                          {"log", kLogFormat, "--no-color", "-n", std::to_string(n), "--skip",
                           std::to_string(skip), "--"},
                          kQuery);
  if (!out) return Answer::fail(out.error());
  OJson a = OJson::array();
  for (auto& e : parse_log(*out)) {
    OJson j = OJson::object();
    j["hash"] = e.hash;
    j["author"] = e.author;
    j["email"] = e.email;
    j["timestamp"] = e.timestamp;
    j["subject"] = e.subject;
    j["body"] = e.body;
    a.push_back(std::move(j));
  }
  return answer(a);
}

// Runs git show three times, for the header, the patch and the file list, so that each output has
// a single format to parse. One failing run fails the whole answer.
Answer commit_detail(const std::string& path, const std::string& hash) {
  if (auto ok = check_hash(hash); !ok) return Answer::fail(ok.error());
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  auto header = run_git_text(
      path, {"show", "-s", "--format=%H%x1f%an%x1f%ae%x1f%at%x1f%s", "--no-color", hash, "--"},
      kQuery);
  if (!header) return Answer::fail(header.error());
  // The fields are views into header, which has to stay alive and unchanged until the JSON is
  // filled.
  auto f = split(trim(*header), '\x1f');
  if (f.size() < 5) return Answer::fail("无法解析提交 " + hash + " 的信息");
  auto patch = run_git_text(
      path,
      {"show", "--format=", "--no-color", "--no-ext-diff", "--no-textconv", "--patch", hash, "--"},
      kQuery);
  if (!patch) return Answer::fail(patch.error());
  // With -z the names arrive unquoted and NUL-separated, the only form parse_name_status reads.
  auto names = run_git_text(
      path, {"show", "--name-status", "--format=", "--no-color", "-z", hash, "--"}, kQuery);
  if (!names) return Answer::fail(names.error());

  OJson files = OJson::array();
  for (auto& e : parse_name_status(*names))
    files.push_back({{"path", e.path}, {"status", e.status}});
  OJson j = OJson::object();
  j["hash"] = f[0];
  j["author"] = f[1];
  j["email"] = f[2];
  j["timestamp"] = parse_i64_or_zero(f[3]);
  j["subject"] = f[4];
  j["diff"] = cap_patch(std::move(*patch));
  j["files"] = std::move(files);
  return answer(j);
}

Answer commit_files(const std::string& path, const std::string& hash) {
  if (auto ok = check_hash(hash); !ok) return Answer::fail(ok.error());
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  auto names = run_git_text(
      path, {"show", "--name-status", "--format=", "--no-color", "-z", hash, "--"}, kQuery);
  if (!names) return Answer::fail(names.error());
  // Stays null for a first commit, and also when rev-list fails: a missing parent does not spoil
  // the file list.
  OJson parent = nullptr;
  auto parents = run_git_text(path, {"rev-list", "--parents", "-n", "1", hash, "--"}, kQuery);
  if (parents) {
    auto words = trimmed_nonempty_lines(*parents);
    if (!words.empty()) {
      // The line reads "<commit> <parent> <parent>...". The second word is taken, so a merge
      // reports its first parent, and a line with no blank has none.
      std::string_view line = words[0];
      size_t sp = line.find_first_of(" \t");
      if (sp != std::string_view::npos) {
        std::string_view rest = trim(line.substr(sp));
        std::string_view second = rest.substr(0, rest.find_first_of(" \t"));
        if (!second.empty()) parent = std::string(second);
      }
    }
  }
  OJson files = OJson::array();
  for (auto& e : parse_name_status(*names)) {
    OJson j = OJson::object();
    j["path"] = e.path;
    j["oldPath"] = e.old_path ? OJson(*e.old_path) : OJson(nullptr);
    j["status"] = e.status;
    files.push_back(std::move(j));
  }
  OJson j = OJson::object();
  j["hash"] = hash;
  j["parent"] = std::move(parent);
  j["files"] = std::move(files);
  return answer(j);
}

// Gives both whole texts rather than a patch. A file the commit added has an empty original, and a
// deleted one an empty modified side.
Answer commit_file_diff(const std::string& path, const std::string& hash, const OptText& parent,
                        const std::string& file, const OptText& old_path) {
  if (auto ok = check_hash(hash); !ok) return Answer::fail(ok.error());
  if (parent)
    if (auto ok = check_option(*parent, "父提交 hash"); !ok) return Answer::fail(ok.error());
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  std::string new_path = to_slashes(file);
  // Before a rename the file lived under its old name, so the parent side must be looked up there.
  std::string before_path = old_path ? to_slashes(*old_path) : new_path;
  FileSide original;
  if (parent && !trim(*parent).empty()) original = read_revision_file(path, *parent, before_path);
  FileSide modified = read_revision_file(path, hash, new_path);
  OJson j = OJson::object();
  // One binary side empties both texts, as a comparison with only one of them would mislead.
  bool binary = original.binary || modified.binary;
  j["original"] = binary ? std::string() : std::move(original.text);
  j["modified"] = binary ? std::string() : std::move(modified.text);
  j["isBinary"] = binary;
  j["truncated"] = original.truncated || modified.truncated;
  return answer(j);
}

Answer show_file(const std::string& path, const std::string& rev, const std::string& file) {
  if (auto ok = check_option(rev, "版本"); !ok) return Answer::fail(ok.error());
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  // A blank revision gives ":src/a.txt", which git reads as the staged version of the file.
  std::string name = (trim(rev).empty() ? "" : rev) + ":" + to_slashes(file);
  // English: a file missing at that revision is recognised by git's wording.
  auto out = run_git_text(path, {"show", "--no-textconv", name},
                          GitEnv{.read_only = true, .english = true});
  if (out) return Answer::value(std::move(*out));
  // A file or revision that does not exist counts as empty content; other failures remain errors.
  std::string lower = ascii_lower(out.error());
  for (const char* missing :
       {"does not exist", "exists on disk, but not in", "unknown revision", "invalid object name"})
    if (lower.find(missing) != std::string::npos) return Answer::value(std::string());
  return Answer::fail(out.error());
}

// Staged compares the index with the last commit, otherwise the working tree with the index.
// Without a file the diff covers all tracked changes.
Answer diff(const std::string& path, const OptText& file, bool staged) {
  if (path.empty()) return Answer::fail("仓库路径不能为空");
  std::vector<std::string> args = {"diff", "--no-color", "--no-ext-diff", "--no-textconv"};
  if (staged) args.push_back("--cached");
  // After "--" git takes the name as a path, even if it starts with "-" or equals a branch name.
  if (file) {
    args.push_back("--");
    args.push_back(*file);
  }
  auto out = run_git_text(path, args, kQuery);
  if (!out) return Answer::fail(out.error());
  return Answer::value(std::move(*out));
}

}  // namespace velmaro::git

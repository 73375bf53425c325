// Staging, unstaging, discarding, ignoring and committing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "common/text.h"
#include "fileviewer/git/git.h"
#include "fileviewer/git/runner.h"
#include "platform/fd.h"

namespace velmaro::git {
namespace {

constexpr const char* kNoPath = "仓库路径不能为空";

std::vector<std::string> with_files(std::vector<std::string> args, const Files& files) {
  args.push_back("--");
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

// The system refuses a command line longer than its limit (about 2 MB with the environment on
// Linux), so a long path list goes to git in several runs of at most this many bytes of paths.
constexpr size_t kPathBytesPerRun = 128 * 1024;

std::vector<Files> in_runs(const Files& files) {
  std::vector<Files> runs(1);
  size_t bytes = 0;
  for (const auto& f : files) {
    if (!runs.back().empty() && bytes + f.size() + 1 > kPathBytesPerRun) {
      runs.emplace_back();
      bytes = 0;
    }
    runs.back().push_back(f);
    bytes += f.size() + 1;
  }
  return runs;
}

// `run` for each part of the list in order; the first failure ends it.
template <class Run>
Answer each_run(const Files& files, Run run) {
  for (const auto& part : in_runs(files)) {
    Answer a = run(part);
    if (!a.ok()) return a;
  }
  return Answer::null();
}

Answer null_or_error(const Expected<std::string>& r) {
  return r ? Answer::null() : Answer::fail(r.error());
}

bool exists_no_follow(const std::string& p) {
  struct stat sb;
  return ::lstat(p.c_str(), &sb) == 0;
}

bool is_directory(const std::string& p) {
  struct stat sb;
  return ::stat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool has_control_char(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string_view strip_trailing_slashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

// One entry as it will stand in .gitignore, or "" when it names nothing.
std::string normalise_entry(const std::string& path, std::string_view raw) {
  std::string_view end_trimmed = raw;
  while (!end_trimmed.empty() && trim(end_trimmed.substr(end_trimmed.size() - 1)).empty())
    end_trimmed.remove_suffix(1);
  bool dir_mark = end_trimmed.ends_with('/') || end_trimmed.ends_with('\\');
  std::string e(trim(raw));
  for (char& c : e)
    if (c == '\\') c = '/';
  std::string_view v = e;
  while (v.starts_with("./")) v.remove_prefix(2);
  while (v.starts_with('/')) v.remove_prefix(1);
  v = strip_trailing_slashes(v);
  if (v.empty() || v == ".") return {};
  std::string out(v);
  if (dir_mark || is_directory(path + "/" + out)) out += '/';
  // "#" starts a comment and "!" a negation: escaped, the line names the file itself.
  if (out[0] == '#' || out[0] == '!') out.insert(0, 1, '\\');
  return out;
}

// A repository carries whatever its authors committed, links included: the ignore file is read
// and appended to only as a regular file of sensible size, never through a link to a device, a
// pipe or another file. O_NONBLOCK keeps a pipe from holding up the open.
constexpr off_t kMaxIgnoreFileBytes = off_t{16} << 20;

Expected<platform::UniqueFd> open_ignore_file(const std::string& file, int flags,
                                              const char* action) {
  platform::UniqueFd fd(
      ::open(file.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!fd.valid()) {
    if (errno == ELOOP) return failure(std::string(action) + "：.gitignore 是符号链接");
    return failure(std::string(action) + "：" + os_error_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return failure(std::string(action) + "：" + os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return failure(std::string(action) + "：" + os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return failure(std::string(action) + "：.gitignore 不是普通文件");
  if (st.st_size > kMaxIgnoreFileBytes)
    return failure(std::string(action) + "：.gitignore 超过 16 MiB");
  return fd;
}

Expected<std::string> read_ignore_file(const std::string& file) {
  constexpr const char* kAction = "读取 .gitignore 失败";
  auto fd = open_ignore_file(file, O_RDONLY, kAction);
  if (!fd) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) return std::string();
    return failure(fd.error());
  }
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd->get(), buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure(std::string(kAction) + "：" + os_error_text(errno));
    }
    content.append(buf, static_cast<size_t>(got));
    // The file may grow while it is read.
    if (content.size() > static_cast<size_t>(kMaxIgnoreFileBytes))
      return failure(std::string(kAction) + "：.gitignore 超过 16 MiB");
  }
  return content;
}

// Appends instead of rewriting: a failed write can cost at most the new lines, never the old.
Expected<bool> append_ignore_file(const std::string& file, std::string_view tail) {
  constexpr const char* kAction = "写入 .gitignore 失败";
  auto fd = open_ignore_file(file, O_WRONLY | O_APPEND | O_CREAT, kAction);
  if (!fd) return failure(fd.error());
  if (!platform::write_all(fd->get(), tail))
    return failure(std::string(kAction) + "：" + os_error_text(errno));
  return true;
}

// One run of the unstaging, for paths that fit on one command line.
Answer unstage_run(const std::string& path, const Files& files) {
  auto reset = run_git_text(path, with_files({"reset", "HEAD"}, files));
  if (reset) return Answer::null();
  // Only a repository without commits has no HEAD to reset to. With a HEAD, removing the paths
  // from the index would stage their deletion instead of unstaging them.
  auto has_head = run_git(path, {"rev-parse", "--verify", "--quiet", "HEAD"});
  if (!has_head || has_head->code == 0) return Answer::fail(reset.error());
  auto rm = run_git_text(path, with_files({"rm", "--cached", "-r"}, files));
  return rm ? Answer::null() : Answer::fail(reset.error());
}

}  // namespace

Answer stage(const std::string& path, const Files& files) {
  if (files.empty()) return Answer::null();
  if (path.empty()) return Answer::fail(kNoPath);
  return each_run(files, [&](const Files& part) {
    return null_or_error(run_git_text(path, with_files({"add"}, part)));
  });
}

Answer unstage(const std::string& path, const Files& files) {
  if (files.empty()) return Answer::null();
  if (path.empty()) return Answer::fail(kNoPath);
  return each_run(files, [&](const Files& part) { return unstage_run(path, part); });
}

Answer discard(const std::string& path, const Files& files, bool untracked) {
  if (files.empty()) return Answer::null();
  if (path.empty()) return Answer::fail(kNoPath);
  const char* verb = untracked ? "clean" : "checkout";
  std::vector<std::string> args = {verb};
  if (untracked) args.push_back("-ffd");
  Answer ran = each_run(files, [&](const Files& part) {
    return null_or_error(run_git_text(path, with_files(args, part)));
  });
  if (!ran.ok() || !untracked) return ran;
  std::string left;
  for (const auto& f : files) {
    std::string rel = f;
    for (char& c : rel)
      if (c == '\\') c = '/';
    std::string joined = path + "/" + std::string(strip_trailing_slashes(rel));
    if (!exists_no_follow(joined)) continue;
    if (!left.empty()) left += "、";
    left += f;
  }
  if (!left.empty()) return Answer::fail("未能删除：" + left);
  return Answer::null();
}

Answer ignore(const std::string& path, const Files& entries) {
  std::vector<std::string> accepted;
  std::set<std::string> seen;
  for (const auto& raw : entries) {
    std::string e = normalise_entry(path, raw);
    if (e.empty()) continue;
    // One line per rule: a line break would smuggle a second rule into the file.
    if (has_control_char(e)) return Answer::fail("忽略条目不能包含换行等控制字符：" + e);
    if (seen.insert(e).second) accepted.push_back(std::move(e));
  }
  if (accepted.empty()) return Answer::value(0);
  if (path.empty()) return Answer::fail(kNoPath);

  const std::string file = path + "/.gitignore";
  auto content = read_ignore_file(file);
  if (!content) return Answer::fail(content.error());
  std::set<std::string, std::less<>> existing;
  for (const auto& line : trimmed_nonempty_lines(lossy_utf8(*content)))
    existing.emplace(strip_trailing_slashes(line));

  std::string tail;
  bool ends_open = !content->empty() && content->back() != '\n';
  int added = 0;
  for (const auto& e : accepted) {
    std::string key(strip_trailing_slashes(e));
    if (existing.count(key)) continue;
    existing.insert(std::move(key));
    if (ends_open && tail.empty()) tail += '\n';
    tail += e;
    tail += '\n';
    ++added;
  }
  if (added == 0) return Answer::value(0);
  auto w = append_ignore_file(file, tail);
  if (!w) return Answer::fail(w.error());
  return Answer::value(added);
}

Answer commit(const std::string& path, const std::string& message) {
  if (trim(message).empty()) return Answer::fail("提交信息不能为空");
  // git would take the message only up to the U+0000 and drop the rest without a word.
  if (holds_nul(message)) return Answer::fail("提交信息中含有 U+0000");
  if (path.empty()) return Answer::fail(kNoPath);
  auto r = run_git_text(path, {"commit", "-m", message});
  if (!r) return Answer::fail(r.error());
  auto hash = run_git_text(path, {"rev-parse", "HEAD"});
  if (!hash) return Answer::fail(hash.error());
  return Answer::value(std::string(trim(*hash)));
}

}  // namespace velmaro::git

#include "fileviewer/git/runner.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "platform/process.h"

namespace velmaro::git {
namespace {

constexpr const char* kLog = "quorvel_lib::fileviewer";

// ssh must fail instead of asking for a passphrase or host confirmation (there is nobody to
// answer), and must notice a dead link instead of waiting for TCP to give up.
constexpr const char* kBatchSsh =
    "ssh -o BatchMode=yes -o ConnectTimeout=30 -o ServerAliveInterval=15 -o ServerAliveCountMax=4";

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The user's own transport settings win over ours; only unset ones get the safe defaults.
void add_network_env(const std::string& dir, platform::EnvOverrides& env) {
  bool user_ssh = env_set("GIT_SSH_COMMAND") || env_set("GIT_SSH");
  bool user_http = env_set("GIT_HTTP_LOW_SPEED_LIMIT") || env_set("GIT_HTTP_LOW_SPEED_TIME");
  if (!user_ssh || !user_http) {
    auto cfg = run_git(dir, {"config", "--get-regexp", R"(^(core\.sshcommand|http\.lowspeed))"},
                       GitEnv{.read_only = true});
    if (cfg) {
      std::string keys = ascii_lower(cfg->out);
      user_ssh = user_ssh || keys.find("core.sshcommand") != std::string::npos;
      user_http = user_http || keys.find("http.lowspeed") != std::string::npos;
    }
  }
  if (!user_ssh) env.emplace_back("GIT_SSH_COMMAND", kBatchSsh);
  if (!user_http) {
    env.emplace_back("GIT_HTTP_LOW_SPEED_LIMIT", "1");
    env.emplace_back("GIT_HTTP_LOW_SPEED_TIME", "60");
  }
}

std::string join_args(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) {
    if (!s.empty()) s += ' ';
    s += a;
  }
  return s;
}

}  // namespace

Answer answer(const OJson& value) {
  return Answer::ordered(value);
}

Expected<GitOutput> run_git(const std::string& dir, const std::vector<std::string>& args,
                            GitEnv env) {
  platform::RunOptions o;
  // fsmonitor off: a repository's config may name a program as its fsmonitor, and merely looking
  // at a folder must not run it.
  o.spawn.argv = {"git", "-c", "core.quotepath=false", "-c", "core.fsmonitor=false", "-C", dir};
  o.spawn.argv.insert(o.spawn.argv.end(), args.begin(), args.end());
  // No controlling terminal: nothing git starts can prompt on a tty.
  o.spawn.new_session = true;
  o.spawn.env = {{"GIT_TERMINAL_PROMPT", "0"},
                 {"GIT_PAGER", "cat"},
                 // Paths from the page are file names, never patterns: "a[1].txt" is not "a1.txt".
                 {"GIT_LITERAL_PATHSPECS", "1"}};
  if (env.read_only) o.spawn.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  if (env.english) o.spawn.env.emplace_back("LC_ALL", "C");
  if (env.network) add_network_env(dir, o.spawn.env);

  VLOG_DEBUG(kLog, "git -C {} {}", dir, join_args(args));
  auto r = platform::run(o);
  if (!r) return failure("无法执行 git（请确认已安装 Git 并在 PATH 中）: " + r.error());
  GitOutput g;
  g.out = std::move(r->out);
  g.err = std::move(r->err);
  g.code = r->status.signal ? -1 : r->status.code;
  return g;
}

std::string git_failure_text(const GitOutput& o, const std::vector<std::string>& args) {
  std::string err(trim(lossy_utf8(o.err)));
  if (!err.empty()) return err;
  std::string out(trim(lossy_utf8(o.out)));
  if (!out.empty()) return out;
  return fmt::format("git {} 执行失败（退出码 {}）", join_args(args), o.code);
}

Expected<std::string> run_git_text(const std::string& dir, const std::vector<std::string>& args,
                                   GitEnv env) {
  auto r = run_git(dir, args, env);
  if (!r) return failure(r.error());
  if (r->code != 0) return failure(git_failure_text(*r, args));
  return lossy_utf8(r->out);
}

std::string current_branch(const std::string& dir) {
  auto r = run_git_text(dir, {"rev-parse", "--abbrev-ref", "HEAD"}, GitEnv{.read_only = true});
  return r ? std::string(trim(*r)) : std::string();
}

FileSide file_side_from(std::string_view raw) {
  FileSide side;
  if (raw.substr(0, kBinaryWindow).find('\0') != std::string_view::npos) {
    side.binary = true;
    return side;
  }
  if (raw.size() > kRevisionCap) {
    side.text = lossy_utf8(raw.substr(0, kRevisionCap));
    side.text += kRevisionCutMarker;
    side.truncated = true;
    return side;
  }
  side.text = lossy_utf8(raw);
  return side;
}

FileSide read_revision_file(const std::string& dir, const std::string& rev,
                            const std::string& file) {
  // A revision git would take for an option shows nothing rather than running it.
  if (!check_option(rev, "")) return {};
  // No "--" here: with it git reports a missing path as a bad revision.
  auto r = run_git(dir, {"show", "--no-textconv", rev + ":" + file}, GitEnv{.read_only = true});
  if (!r || r->code != 0) return {};
  return file_side_from(r->out);
}

std::vector<std::string> trimmed_nonempty_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    if (!line.empty()) lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<std::string> remote_branch_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (auto& l : trimmed_nonempty_lines(text))
    if (!std::string_view(l).ends_with("/HEAD")) lines.push_back(std::move(l));
  return lines;
}

Expected<void> check_option(std::string_view value, std::string_view what) {
  if (holds_nul(value)) return failure(std::string(what) + "中含有 U+0000：" + std::string(value));
  if (!trim(value).starts_with('-')) return {};
  return failure(std::string(what) + "不能以“-”开头：" + std::string(value));
}

std::optional<uint32_t> parse_u32(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

int64_t parse_i64_or_zero(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return 0;
  }
  if (s.empty()) return 0;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

}  // namespace velmaro::git

// fv_git_probe: is there a git, and is it new enough for the commands the panel uses.
#include <fmt/format.h>

#include "common/text.h"
#include "fileviewer/git/git.h"
#include "fileviewer/git/runner.h"
#include "platform/process.h"

namespace velmaro::git {
namespace {

// Runs "git --version", picks the version out of the printed line and compares its first two
// numbers with the minimum. Every result, good or bad, is an ordinary answer with the same five
// keys, so the page tells the cases apart by errorKind and not by a failed command.
constexpr uint32_t kMinMajor = 2, kMinMinor = 13;

OJson outcome(bool available, OJson version, bool ok, OJson kind, OJson error) {
  OJson j = OJson::object();
  j["available"] = available;
  j["version"] = std::move(version);
  j["versionOk"] = ok;
  j["errorKind"] = std::move(kind);
  j["error"] = std::move(error);
  return j;
}

// The first word that starts with a digit: "git version 2.43.0.windows.1" → "2.43.0.windows.1".
std::string version_word(std::string_view out) {
  while (!out.empty()) {
    size_t start = out.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string_view::npos) break;
    out.remove_prefix(start);
    size_t end = out.find_first_of(" \t\n\r\f\v");
    std::string_view word = out.substr(0, end);
    if (word[0] >= '0' && word[0] <= '9') return std::string(word);
    if (end == std::string_view::npos) break;
    out.remove_prefix(end);
  }
  return {};
}

}  // namespace

Answer probe() {
  platform::RunOptions o;
  o.spawn.argv = {"git", "--version"};
  o.spawn.new_session = true;
  o.spawn.env = {{"GIT_TERMINAL_PROMPT", "0"}};
  auto r = platform::run(o);
  if (!r) return answer(outcome(false, nullptr, false, "not-found", r.error()));
  if (!r->status.success()) {
    std::string err(trim(lossy_utf8(r->err)));
    if (err.empty()) {
      // A run ended by a signal has no exit code to show.
      std::string code = r->status.signal ? "None" : fmt::format("Some({})", r->status.code);
      err = "git --version 退出码 " + code;
    }
    return answer(outcome(false, nullptr, false, "exec-failed", err));
  }
  std::string out(trim(lossy_utf8(r->out)));
  std::string word = version_word(out);
  if (word.empty()) return answer(outcome(true, nullptr, false, "unparsable", out));
  std::string_view w = word;
  size_t dot = w.find('.');
  auto major = parse_u32(w.substr(0, dot));
  // A version without a dot counts as minor 0: "3" is read as 3.0.
  std::optional<uint32_t> minor = 0;
  if (dot != std::string_view::npos) {
    std::string_view rest = w.substr(dot + 1);
    // Only the text between the first two dots counts, so "2.43.0.windows.1" gives 43.
    minor = parse_u32(rest.substr(0, rest.find('.')));
  }
  if (!major || !minor) return answer(outcome(true, nullptr, false, "unparsable", out));
  // The minor number matters only when the major ones are equal: 3.0 and 2.13 pass, 2.12 does not.
  bool good = *major > kMinMajor || (*major == kMinMajor && *minor >= kMinMinor);
  if (!good)
    return answer(outcome(true, word, false, "version-too-old",
                          fmt::format("{} < {}.{}", word, kMinMajor, kMinMinor)));
  return answer(outcome(true, word, true, nullptr, nullptr));
}

}  // namespace velmaro::git

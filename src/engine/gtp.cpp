// The GTP conversation of KataGo.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/protocols.h"
#include "platform/fd.h"

namespace velmaro::engine {

// Number of the next command, shared by all sessions. fetch_add gives concurrent callers different
// numbers, and gtp_command matches a reply to its command by that number.
std::atomic<uint32_t> g_gtp_seq{1};

namespace {

using Clock = std::chrono::steady_clock;

struct Setting {
  const char* key;
  const char* value;
};
// These replace what default_gtp.cfg says about the same keys; rewrite_gtp_config applies them in
// this order.
constexpr Setting kForced[] = {
    {"numSearchThreads", "4"},          {"maxVisits", "600"},
    {"ponderingEnabled", "false"},      {"logDir", "gtp_logs"},
    {"logAllGTPCommunication", "true"}, {"logSearchInfo", "false"},
};

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string lower(std::string_view s) {
  return ascii_lower(s);
}

// Accepts "pass" or a point on a 19x19 board, in either case. Columns run from A to T without I,
// which makes 19 letters. For "Q16" the row is built as 1, then 1 * 10 + 6 = 16.
bool valid_vertex(std::string_view v) {
  if (lower(v) == "pass") return true;
  if (v.size() < 2 || v.size() > 3) return false;
  char col = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
  if (col < 'A' || col > 'T' || col == 'I') return false;
  int row = 0;
  for (char c : v.substr(1)) {
    if (c < '0' || c > '9') return false;
    row = row * 10 + (c - '0');
  }
  // A leading zero is refused, so "A05" fails although its row would come out as 5.
  return v[1] != '0' && row >= 1 && row <= 19;
}

}  // namespace

// Replaces the first line that sets a forced key, or appends the setting under a marker comment
// when there is none. Line ends become LF and other lines keep their text. Empty input gives a
// file with just the forced settings.
std::string rewrite_gtp_config(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string line(text.substr(start, nl - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  for (const Setting& s : kForced) {
    std::string prefix = std::string(s.key) + " ";
    std::string replacement = fmt::format("{} = {}", s.key, s.value);
    bool found = false;
    for (std::string& line : lines) {
      size_t lead = line.find_first_not_of(" \t");
      // The space ending the prefix keeps a longer key with the same beginning from matching. A
      // line commented out with '#' does not match either, as '#' is its first visible character.
      if (lead != std::string::npos && line.compare(lead, prefix.size(), prefix) == 0) {
        line = replacement;
        found = true;
        break;
      }
    }
    if (!found) {
      lines.push_back("# ---- Quorvel override ----");
      lines.push_back(replacement);
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

Expected<std::vector<std::string>> katago_arguments(const std::string& folder) {
  if (folder.empty()) return failure("无法获取KataGo目录");
  std::string model = folder + "/" + kKataGoModel;
  struct stat sb;
  if (::stat(model.c_str(), &sb) != 0) return failure("KataGo 神经网络文件不存在: " + model);
  VLOG_INFO(kLogTarget, "KataGo 尝试后端: {}", "OpenCL");

  std::string defaults;
  {
    std::ifstream in(folder + "/default_gtp.cfg", std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      defaults = ss.str();
    }
  }
  std::string config = folder + "/" + kKataGoConfig;
  std::string body = rewrite_gtp_config(defaults);
  platform::UniqueFd fd(::open(config.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return failure("写入 KataGo 配置失败: " + os_error_text(errno));
  std::string_view rest = body;
  // write() may accept part of the data, so the loop goes on with the remainder.
  while (!rest.empty()) {
    ssize_t w = ::write(fd.get(), rest.data(), rest.size());
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return failure("写入 KataGo 配置失败: " + os_error_text(errno));
    rest.remove_prefix(static_cast<size_t>(w));
  }
  return std::vector<std::string>{"gtp", "-config", config, "-model", model};
}

// The number must end at whitespace or at the end of the line: for id 1, "=1 Q16" and "?1 unknown
// command" match, while "=12" does not.
bool is_gtp_response(std::string_view line, uint32_t id) {
  if (line.empty() || (line[0] != '=' && line[0] != '?')) return false;
  std::string num = std::to_string(id);
  if (line.compare(1, num.size(), num) != 0) return false;
  size_t after = 1 + num.size();
  return after == line.size() || ascii_space(line[after]);
}

// Sends one numbered command and waits for the reply with that number. A reply beginning with '?'
// becomes an error carrying the engine's text; one beginning with '=' is returned whole, prefix
// included.
Expected<std::string> gtp_command(EngineManager& m, const std::string& id, std::string_view command,
                                  uint64_t limit_ms) {
  uint32_t n = g_gtp_seq.fetch_add(1);
  if (auto r = send_engine_line(m, id, fmt::format("{} {}", n, command)); !r)
    return failure(r.error());
  auto start = Clock::now();
  for (;;) {
    if (auto r = pump_engine_lines(m, id); !r) return failure(r.error());
    std::shared_ptr<LineChannel> channel;
    {
      std::lock_guard lock(m.sessions_mu);
      auto it = m.sessions.find(id);
      if (it == m.sessions.end()) return failure("引擎未启动");
      auto& pending = it->second->pending;
      for (size_t i = 0; i < pending.size(); ++i) {
        if (!is_gtp_response(pending[i], n)) continue;
        std::string line = std::move(pending[i]);
        // Lines in front of the reply are dropped with it, such as a late answer to a command that
        // had timed out.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(i) + 1);
        if (line[0] == '?') return failure("GTP 错误: " + line);
        return line;
      }
      channel = it->second->channel;
    }
    auto elapsed = Clock::now() - start;
    auto limit = std::chrono::milliseconds(limit_ms);
    if (elapsed >= limit) return failure(fmt::format("等待 GTP 响应超时 ({}ms)", limit_ms));
    auto nap = std::min<Clock::duration>(std::chrono::milliseconds(30), limit - elapsed);
    std::unique_lock lock(channel->mu);
    channel->arrived.wait_for(lock, nap,
                              [&] { return !channel->lines.empty() || channel->disconnected(); });
  }
}

Status katago_initialise(EngineManager& m, const std::string& id) {
  VLOG_INFO(kLogTarget, "等待 KataGo 神经网络模型加载并初始化...");
  const Limits& l = m.limits;
  // The commands run in order and the first failure ends the start. The board is cleared after its
  // size is set, since GTP leaves the position undefined after boardsize.
  for (auto [command, limit] :
       {std::pair<const char*, uint64_t>{"boardsize 19", l.gtp_boardsize_ms},
        {"clear_board", l.gtp_setup_ms},
        {"komi 7.5", l.gtp_setup_ms},
        {"time_settings 0 10 1", l.gtp_setup_ms}}) {
    if (auto r = gtp_command(m, id, command, limit); !r) return failure(r.error());
  }
  VLOG_INFO(kLogTarget, "KataGo 初始化完成");
  return {};
}

bool valid_gtp_color(std::string_view color) {
  std::string c = lower(color);
  return c == "b" || c == "w" || c == "black" || c == "white";
}

// "b Q16" passes. "b Q16\nquit" fails, because everything after the first space has to be one
// vertex of at most four characters.
bool valid_gtp_move(std::string_view move) {
  size_t space = move.find(' ');
  if (space == std::string_view::npos) return false;
  return valid_gtp_color(move.substr(0, space)) && valid_vertex(move.substr(space + 1));
}

// The engine's position is not carried over between calls: the board is cleared and `moves`
// replayed, so the caller passes the whole game. Everything is validated before the first command,
// so refused input leaves the engine's board as it was.
Expected<std::string> engine_go_move(EngineManager& m, const std::string& id,
                                     const std::string& color,
                                     const std::vector<std::string>& moves) {
  // The page's texts become GTP commands; anything but a colour and a vertex is refused so no
  // line break can add commands of its own.
  if (!valid_gtp_color(color)) return failure("无效的颜色: " + color);
  for (const std::string& mv : moves)
    if (!valid_gtp_move(mv)) return failure("无效的落子: " + mv);

  drain_engine_lines(m, id);
  if (auto r = gtp_command(m, id, "clear_board", m.limits.gtp_play_ms); !r)
    return failure(r.error());
  for (const std::string& mv : moves)
    if (auto r = gtp_command(m, id, "play " + mv, m.limits.gtp_play_ms); !r)
      return failure(r.error());
  // genmove also plays the chosen move on the engine's board; the next call's clear_board removes
  // it again.
  auto r = gtp_command(m, id, "genmove " + color, m.limits.gtp_genmove_ms);
  if (!r) return failure(r.error());
  return gtp_answer_text(*r);
}

// Drops the first word, the status and number, and joins the rest with single spaces: "=7 Q16"
// gives "Q16", and a bare "=7" gives an empty string.
std::string gtp_answer_text(std::string_view response) {
  std::string answer;
  std::string_view rest = response;
  size_t i = 0;
  bool first = true;
  while (i < rest.size()) {
    while (i < rest.size() && ascii_space(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !ascii_space(rest[i])) ++i;
    if (i == start) break;
    if (!first) {
      if (!answer.empty()) answer += ' ';
      answer += rest.substr(start, i - start);
    }
    first = false;
  }
  return answer;
}

}  // namespace velmaro::engine

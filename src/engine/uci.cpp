// The UCI conversation of Pikafish and Stockfish.
#include <fmt/format.h>

#include "engine/protocols.h"

namespace velmaro::engine {
namespace {

// The upper bound is a parameter because the two boards differ in width: 'i' for nine files, 'h'
// for eight.
bool file_letter(char c, char last) {
  return c >= 'a' && c <= last;
}

// Checks shape only, not legality: "h2e2" passes and so would "a0a0". The length test comes first,
// so the indexing after it stays in range.
bool xiangqi_move(std::string_view m) {
  auto rank = [](char c) { return c >= '0' && c <= '9'; };
  return m.size() == 4 && file_letter(m[0], 'i') && rank(m[1]) && file_letter(m[2], 'i') &&
         rank(m[3]);
}

bool chess_move(std::string_view m) {
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  if (m.size() != 4 && m.size() != 5) return false;
  if (!file_letter(m[0], 'h') || !rank(m[1]) || !file_letter(m[2], 'h') || !rank(m[3]))
    return false;
  // A fifth character is a promotion piece and must be lower case: "e7e8q" passes, "e7e8Q" and
  // "e7e8k" do not.
  return m.size() == 4 || std::string_view("qrbn").find(m[4]) != std::string_view::npos;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Tests against the headroom before adding, so a huge think time from the caller gives the largest
// limit instead of wrapping round to a tiny one.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

// The order matters: options may be set only after "uciok", and "readyok" shows that the engine
// has worked through them. The first failed step ends the handshake with its error.
Status uci_handshake(EngineManager& m, const std::string& id) {
  if (auto r = send_engine_line(m, id, "uci"); !r) return r;
  if (auto r = wait_for_engine_line(m, id, "uciok", m.limits.uciok_ms); !r)
    return failure(r.error());
  if (auto r = send_engine_line(m, id, "setoption name Threads value 2"); !r) return r;
  if (auto r = send_engine_line(m, id, "setoption name Hash value 128"); !r) return r;
  if (auto r = send_engine_line(m, id, "isready"); !r) return r;
  if (auto r = wait_for_engine_line(m, id, "readyok", m.limits.readyok_ms); !r)
    return failure(r.error());
  return {};
}

bool valid_uci_move(std::string_view move, std::optional<EngineKind> kind) {
  if (kind == EngineKind::Pikafish) return xiangqi_move(move);
  if (kind == EngineKind::Stockfish) return chess_move(move);
  // With no known kind either notation will do: "a0a1" fits only the first test, "e7e8q" only the
  // second.
  return xiangqi_move(move) || chess_move(move);
}

// "bestmove e2e4 ponder e7e5" gives "e2e4". A line holding nothing after its first word is passed
// over and the scan goes on.
std::optional<std::string> parse_bestmove(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (!line.starts_with("bestmove")) continue;
    auto w = words(line);
    if (w.size() >= 2) return std::string(w[1]);
  }
  return std::nullopt;
}

Expected<std::string> engine_chess_move(EngineManager& m, const std::string& id,
                                        const std::vector<std::string>& moves,
                                        std::optional<uint64_t> movetime_ms) {
  // The page's move texts become engine commands; one with a line break or a stray word could
  // smuggle in commands of its own.
  auto kind = session_kind(m, id);
  // Runs before the session is marked as thinking, so this early return has no mark to undo.
  for (const std::string& mv : moves)
    if (!valid_uci_move(mv, kind)) return failure("无效的走法: " + mv);

  {
    // The lock covers only the check and the insert, which must be one step; holding it through
    // the search would block other sessions.
    std::lock_guard lock(m.thinking_mu);
    if (m.thinking.count(id)) return failure("引擎正在思考中");
    m.thinking.insert(id);
  }
  // Wrapped in a lambda so that each of its early returns still reaches the erase below; otherwise
  // a failed search would leave the session marked as busy.
  auto search = [&]() -> Expected<std::string> {
    // Clears lines left from an earlier search, such as a "bestmove" that came after its wait had
    // timed out and would be taken for this answer.
    drain_engine_lines(m, id);
    if (auto r = send_engine_line(m, id, "position startpos"); !r) return failure(r.error());
    // A second position command replaces the first; with no moves the bare start position stands.
    if (!moves.empty()) {
      std::string line = "position startpos moves";
      for (const std::string& mv : moves) line += " " + mv;
      if (auto r = send_engine_line(m, id, line); !r) return failure(r.error());
    }
    uint64_t ms = movetime_ms.value_or(kDefaultMovetimeMs);
    if (auto r = send_engine_line(m, id, fmt::format("go movetime {}", ms)); !r)
      return failure(r.error());
    // The wait outlasts the engine's own think time by a margin, and the floor keeps a very short
    // think time from giving too short a wait.
    uint64_t limit =
        std::max(saturating_add(ms, m.limits.bestmove_extra_ms), m.limits.bestmove_floor_ms);
    auto lines = wait_for_engine_line(m, id, "bestmove", limit);
    if (!lines) {
      // Ends the search still running in the engine; the result of this send is ignored because
      // the wait's error is what the caller needs.
      send_engine_line(m, id, "stop");
      return failure(lines.error());
    }
    auto best = parse_bestmove(*lines);
    if (!best) return failure("未找到 bestmove");
    return *best;
  };
  Expected<std::string> result = search();
  {
    std::lock_guard lock(m.thinking_mu);
    m.thinking.erase(id);
  }
  return result;
}

}  // namespace velmaro::engine

// The engine bridge's process-wide state, held in the application's managed state: every running
// engine as a session under a caller-chosen id, the starts and move searches in progress, and the
// line operations both engine protocols are built on.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/expected.h"
#include "framework/app.h"
#include "platform/process.h"

namespace velmaro::engine {

inline constexpr const char* kLogTarget = "quorvel_lib::engine";

using Status = Expected<void>;

enum class EngineKind { Pikafish, KataGo, Stockfish };

// "pikafish" / "katago" / "stockfish", compared exactly.
std::optional<EngineKind> parse_kind(std::string_view engine_type);
// The kind's name in log lines: "Pikafish", "KataGo", "Stockfish".
const char* kind_name(EngineKind kind);
// "未知引擎类型: <type>"
std::string unknown_kind_error(std::string_view engine_type);

// The most lines a channel holds before its readers wait for the session to take some. An
// engine that prints analysis nobody asks for then waits on its own output pipe instead of
// filling memory, and no line is dropped.
inline constexpr size_t kMaxUnreadLines = 4096;

// The lines of both output streams of one engine, in arrival order. The reader threads send,
// the session receives; each side notices when the other has gone.
struct LineChannel {
  std::mutex mu;
  std::condition_variable arrived;
  std::condition_variable room;  // lines were taken, or the receiver has gone
  std::deque<std::string> lines;
  int senders = 0;
  bool receiver_gone = false;

  bool disconnected() const { return senders == 0; }  // under `mu`
};

struct EngineSession {
  platform::Child child;  // in(): the engine's standard input; out/err belong to the readers
  std::shared_ptr<LineChannel> channel;
  std::deque<std::string> pending;  // received, not yet consumed; oldest first
  EngineKind kind = EngineKind::Stockfish;

  EngineSession() = default;
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  // Closes the engine's input and lets the process run on; it is reaped in the background when
  // it ends (an engine ends when its input closes).
  ~EngineSession();
};

// Time limits of the conversations (milliseconds). Tests shorten them.
struct Limits {
  uint64_t uciok_ms = 15000;
  uint64_t readyok_ms = 10000;
  uint64_t gtp_boardsize_ms = 600000;  // the first request also waits for the model to load
  uint64_t gtp_setup_ms = 30000;
  uint64_t gtp_play_ms = 5000;
  uint64_t gtp_genmove_ms = 120000;
  uint64_t bestmove_floor_ms = 30000;
  uint64_t bestmove_extra_ms = 10000;
  // How long a stopped engine gets to exit after "quit" before it is killed.
  uint64_t stop_grace_ms = 3000;
};

struct EngineManager {
  std::mutex sessions_mu;
  std::unordered_map<std::string, std::unique_ptr<EngineSession>> sessions;
  std::mutex starting_mu;
  std::set<std::string> starting;
  std::mutex thinking_mu;
  std::set<std::string> thinking;
  std::condition_variable start_done;  // used with `starting_mu`
  Limits limits;
};

// --- commands -------------------------------------------------------------------------------

// Starts the session's engine unless it already runs; single flight per id. Installs the engine
// first when it is missing, reporting progress through `events`.
Status engine_start(EngineManager& m, framework::Emitter& events, const std::string& id,
                    const std::string& engine_type);
// Stops and removes the session; nothing for an unknown id. The engine gets a bounded time to
// exit after "quit" and is killed after that; no manager lock is held while it is waited for.
void engine_stop(EngineManager& m, const std::string& id);

// --- line operations ------------------------------------------------------------------------

Status start_engine_process(EngineManager& m, framework::Emitter& events, const std::string& id,
                            EngineKind kind);
Status send_engine_line(EngineManager& m, const std::string& id, std::string_view text);
// Moves what has arrived into `pending`; fails when both output streams have ended.
Status pump_engine_lines(EngineManager& m, const std::string& id);
// Discards everything that arrived and everything pending.
void drain_engine_lines(EngineManager& m, const std::string& id);
// Consumes lines until one contains `token`; the lines consumed, the matching one last.
Expected<std::vector<std::string>> wait_for_engine_line(EngineManager& m, const std::string& id,
                                                        std::string_view token, uint64_t limit_ms);

// The session's kind and process id, when it exists (diagnostics and tests).
std::optional<EngineKind> session_kind(EngineManager& m, const std::string& id);
std::optional<pid_t> session_pid(EngineManager& m, const std::string& id);

}  // namespace velmaro::engine

// The two engine conversations: UCI (Pikafish, Stockfish) and GTP (KataGo).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_manager.h"

namespace velmaro::engine {

// --- UCI ------------------------------------------------------------------------------------

inline constexpr uint64_t kDefaultMovetimeMs = 1500;

// The handshake that ends a UCI engine's start: uci/uciok, Threads 2, Hash 128, isready/readyok.
Status uci_handshake(EngineManager& m, const std::string& id);

// A move text the engine may be sent: Chinese chess ("h2e2": files a–i, ranks 0–9) for
// Pikafish, chess ("e2e4", "e7e8q") for Stockfish, either when the kind is not known.
bool valid_uci_move(std::string_view move, std::optional<EngineKind> kind);

// The engine's best move after `moves` from the start position; "引擎正在思考中" while another
// search of the same session runs.
Expected<std::string> engine_chess_move(EngineManager& m, const std::string& id,
                                        const std::vector<std::string>& moves,
                                        std::optional<uint64_t> movetime_ms);

// The move word of the first consumed line that begins with "bestmove"; nullopt when none does.
std::optional<std::string> parse_bestmove(const std::vector<std::string>& lines);

// --- GTP ------------------------------------------------------------------------------------

inline constexpr const char* kKataGoModel = "kata1-b18c384nbt.bin.gz";
inline constexpr const char* kKataGoConfig = "quorvel_gtp.cfg";

// The request counter shared by every session; starts at 1.
extern std::atomic<uint32_t> g_gtp_seq;

// "quorvel_gtp.cfg" made from the text of "default_gtp.cfg" with our six settings forced.
std::string rewrite_gtp_config(std::string_view default_cfg);

// Checks the model, writes the configuration and returns KataGo's arguments (after the program).
Expected<std::vector<std::string>> katago_arguments(const std::string& folder);

// Whether `line` is the response to request `id` ("=7", "=7 Q16", "?7 illegal move").
bool is_gtp_response(std::string_view line, uint32_t id);

// Sends one numbered request and waits for its response line.
Expected<std::string> gtp_command(EngineManager& m, const std::string& id, std::string_view command,
                                  uint64_t limit_ms);

Status katago_initialise(EngineManager& m, const std::string& id);

// "black", "white", "b" or "w" (any case).
bool valid_gtp_color(std::string_view color);
// A colour and a vertex or "pass": "B Q16", "W pass".
bool valid_gtp_move(std::string_view move);

// The words of a response after its "=<id>", joined by single spaces ("=7  Q16 " → "Q16").
std::string gtp_answer_text(std::string_view response);

// Replays `moves` on a cleared board and answers KataGo's move for `color`.
Expected<std::string> engine_go_move(EngineManager& m, const std::string& id,
                                     const std::string& color,
                                     const std::vector<std::string>& moves);

}  // namespace velmaro::engine

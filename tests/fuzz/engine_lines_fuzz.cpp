// What engines print, split into lines as the engine reader does: the UCI bestmove reader, the
// GTP response matcher and answer reader, and the move checks that guard what is sent back.
#include "common/text.h"
#include "engine/protocols.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::engine;

namespace {

bool has_space_or_break(std::string_view s) {
  return s.find_first_of(" \t\r\n\v\f") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    std::string line(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_valid_utf8(line)) break;  // the reader stops at a line that is not UTF-8
    lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  if (auto best = parse_bestmove(lines)) {
    FUZZ_CHECK(!best->empty() && !has_space_or_break(*best));
    bool seen = false;
    for (const auto& l : lines)
      seen = seen || (l.starts_with("bestmove") && l.find(*best) != l.npos);
    FUZZ_CHECK(seen);
  }

  for (const std::string& line : lines) {
    for (uint32_t id : {0u, 1u, 7u, 42u, 4294967295u}) {
      if (!is_gtp_response(line, id)) continue;
      std::string head = std::string(1, line[0]) + std::to_string(id);
      FUZZ_CHECK(line.starts_with(head));
    }
    std::string answer = gtp_answer_text(line);
    FUZZ_CHECK(is_valid_utf8(answer));
    FUZZ_CHECK(answer.find("  ") == std::string::npos);
    FUZZ_CHECK(answer.empty() || (answer.front() != ' ' && answer.back() != ' '));

    // A move the page sends is checked before it becomes part of an engine command.
    for (auto kind : {std::optional<EngineKind>{}, std::optional(EngineKind::Pikafish),
                      std::optional(EngineKind::Stockfish)})
      if (valid_uci_move(line, kind)) FUZZ_CHECK(!has_space_or_break(line) && line.size() <= 5);
    if (valid_gtp_move(line)) FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    if (valid_gtp_color(line)) FUZZ_CHECK(!has_space_or_break(line));
  }
  return 0;
}

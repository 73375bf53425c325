// The K-line engine's input as a page sends it (an object or the four-element array), then the
// decision: either a refusal text, or five signals, one of the three actions and an answer that
// is JSON.
#include "common/text.h"
#include "fuzz_check.h"
#include "kline_engine/kline_engine.h"

using namespace velmaro;
using namespace velmaro::kline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto p = Payload::parse(fuzz::as_text(data, size));
  if (!p) return 0;
  std::string error;
  auto input = read_engine_input(Field(p->value, "", *p), &error);
  if (!input) {
    FUZZ_CHECK(!error.empty() && is_valid_utf8(error));
    return 0;
  }
  auto fixed = [] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  };
  KlineDecision d = decide(*input, fixed);
  FUZZ_CHECK(d.action == "buy" || d.action == "sell" || d.action == "hold");
  FUZZ_CHECK(d.signals.size() == 5);
  for (const KlineSignal& s : d.signals)
    FUZZ_CHECK(s.signal == "buy" || s.signal == "sell" || s.signal == "neutral");
  FUZZ_CHECK(d.confidence >= 0);
  std::string text = decision_json(d).dump();
  FUZZ_CHECK(fuzz::is_json_text(text));
  return 0;
}

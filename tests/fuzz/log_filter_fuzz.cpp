// The log filter from the environment: any text gives a filter (invalid ones "info"), the
// directives are ordered longest target first, and asking it about any target and message
// answers without failing.
#include "common/log_filter.h"
#include "common/text.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::log;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string spec(fuzz::as_text(data, size));
  auto parsed = parse_filter(spec);
  Filter f = filter_from_env(spec.c_str());
  // A value that is not UTF-8 is no filter in the environment, whatever it says.
  if (parsed && spec.find('\0') == std::string::npos && is_valid_utf8(spec)) {
    FUZZ_CHECK(f.directives.size() == parsed->directives.size());
  }
  for (size_t i = 1; i < f.directives.size(); ++i)
    FUZZ_CHECK(f.directives[i - 1].target.size() >= f.directives[i].target.size());
  FUZZ_CHECK(!f.directives.empty());
  FUZZ_CHECK(f.pattern.has_value() == f.pattern_text.has_value());

  for (std::string_view target : {"", "quorvel_lib", "quorvel_lib::engine", "other::x"}) {
    // A filter that lets a level through lets every more severe one through as well.
    bool previous = true;
    for (Level l : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
      bool on = f.enabled(l, target);
      FUZZ_CHECK(previous || !on);
      previous = on;
    }
  }
  f.matches("engine 引擎 started");
  f.max_level();
  return 0;
}

// Version texts from the gateway's tool: any two compare without failing, the order is
// antisymmetric and reflexive, and trailing zero pieces change nothing. The status report reader
// takes the same outside text.
#include "fuzz_check.h"
#include "gateway/gateway.h"

using namespace velmaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  size_t nl = text.find('\n');
  std::string_view a = text.substr(0, nl);
  std::string_view b = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);

  auto ab = gateway::compare_versions(a, b);
  FUZZ_CHECK((0 <=> ab) == gateway::compare_versions(b, a));
  FUZZ_CHECK(gateway::compare_versions(a, a) == 0);
  FUZZ_CHECK(gateway::compare_versions(std::string(a) + ".0", a) == 0);

  auto status = gateway::parse_status_report(gateway::clean_cli_output(text));
  (void)status;
  return 0;
}

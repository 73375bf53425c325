// The binary-file test over any head of a file: a NUL byte always means binary, a text that is
// valid UTF-8 without control characters (nor U+FFFD) never does, and the answer does not depend on
// bytes past the head the reader looks at.
#include <algorithm>

#include "common/text.h"
#include "fileviewer/encoding.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::fileviewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head = fuzz::as_text(data, size);
  bool binary = looks_binary(head);
  if (head.find('\0') != std::string_view::npos) FUZZ_CHECK(binary);
  bool plain = std::none_of(head.begin(), head.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 ? !(c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') : c == 0x7F;
  });
  // U+FFFD counts as a sign of binary content even when the file holds it literally.
  if (plain && is_valid_utf8(head) && head.find("\xEF\xBF\xBD") == std::string_view::npos)
    FUZZ_CHECK(!binary);
  FUZZ_CHECK(looks_binary(std::string(head)) == binary);
  return 0;
}

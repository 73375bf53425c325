// The preview scheme's request path and file answer over any "<request path>\n<file bytes>": a
// path decodes to an absolute UTF-8 file path or is refused with 400, and a text answer that
// claims UTF-8 holds UTF-8 (unless the file itself said so with its mark).
#include <algorithm>

#include "common/text.h"
#include "fuzz_check.h"
#include "html_preview/html_preview.h"

using namespace velmaro;
using namespace velmaro::html_preview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::as_text(data, size);
  size_t nl = in.find('\n');
  std::string_view request = in.substr(0, nl);
  std::string_view bytes = nl == std::string_view::npos ? "" : in.substr(nl + 1);

  RequestPath p = request_file_path(request);
  if (p.status != 0) {
    FUZZ_CHECK(p.status == 400 && !p.message.empty());
  } else {
    FUZZ_CHECK(p.path.size() > 1 && p.path[0] == '/' && p.path[1] != '/');
    FUZZ_CHECK(is_valid_utf8(p.path));
  }

  std::string name = p.status == 0 ? p.path.substr(p.path.rfind('/') + 1) : std::string(request);
  auto r = preview_file_response(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  FUZZ_CHECK(r.status == 200 && r.body);
  FUZZ_CHECK(r.headers.size() == 4 && r.headers[0].second == r.content_type);
  std::string_view body(reinterpret_cast<const char*>(r.body->data()), r.body->size());
  // After a UTF-8 mark the rest goes out as it is, whatever it holds.
  if (r.content_type.ends_with("; charset=utf-8") && !bytes.starts_with("\xEF\xBB\xBF"))
    FUZZ_CHECK(is_valid_utf8(body));
  else if (r.content_type.ends_with("; charset=utf-8"))
    FUZZ_CHECK(body == bytes.substr(3));
  else
    FUZZ_CHECK(body == bytes);
  return 0;
}

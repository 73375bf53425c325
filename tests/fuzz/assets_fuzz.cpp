// The app origin's request paths against the embedded front end: any path answers a stored file
// (the page itself as the fallback) with a type, or the not-found text; the 404 answer says why.
#include "config/assets.h"
#include "config/embedded.h"
#include "fuzz_check.h"

using namespace velmaro;
using namespace velmaro::config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view path = fuzz::as_text(data, size);
  auto served = serve_embedded(path);
  if (served) {
    FUZZ_CHECK(served->path.starts_with("/"));
    auto stored = find_embedded(served->path);
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(!served->content_type.empty());
  } else {
    FUZZ_CHECK(served.error().starts_with("asset not found: ") ||
               served.error().find("decompress") != std::string::npos);
  }
  std::string decoded = percent_decode(path);
  FUZZ_CHECK(decoded.size() <= path.size());

  framework::SchemeRequest request;
  request.path = std::string(path);
  auto response = asset_response(request, "velmaro://localhost");
  FUZZ_CHECK(response.status == 200 || response.status == 404);
  FUZZ_CHECK(response.body != nullptr);
  return 0;
}

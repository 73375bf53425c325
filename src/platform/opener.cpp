#include "platform/opener.h"

#include "common/text.h"
#include "platform/process.h"

namespace velmaro::platform {

Expected<Opened> open_with_default_app(const std::string& target) {
  RunOptions o;
  o.spawn.argv = {"xdg-open", target};
  auto r = run(o);
  if (!r) return failure(r.error());
  if (!r->status.success()) {
    std::string detail(trim(lossy_utf8(r->err)));
    std::string text = "xdg-open failed: " + r->status.describe();
    if (!detail.empty()) text += ": " + detail;
    return failure(text);
  }
  return Opened{};
}

}  // namespace velmaro::platform

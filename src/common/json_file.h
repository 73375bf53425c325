// JSON that the program reads from files and from other programs: configurations and manifests
// of the user's projects, the program's own stores.
#pragma once

#include <optional>
#include <string_view>

#include "common/answer.h"

namespace velmaro {

// The value of a JSON text; none when it is not JSON or nests deeper than kMaxPayloadDepth (the
// rule a page's payload follows). Copying, comparing and writing a value recurse once per level,
// so a file a hundred thousand levels deep would overflow the stack of whichever thread first
// copied it; such a text is refused while it is parsed, and parsing itself never recurses.
std::optional<Json> parse_json_from_disk(std::string_view text);

}  // namespace velmaro

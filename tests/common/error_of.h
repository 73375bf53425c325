// Tests compare a step's outcome in one line: nullopt when it was done, else its error text.
#pragma once

#include <optional>
#include <string>

#include "common/expected.h"

namespace velmaro {

inline std::optional<std::string> error_of(const Expected<void>& r) {
  if (r) return std::nullopt;
  return r.error();
}

}  // namespace velmaro

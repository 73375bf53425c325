/*
 * Hands the text to Payload::parse and moves the parsed value out, or returns nullopt.
 */
#include "common/json_file.h"

#include "common/args.h"

namespace velmaro {

std::optional<Json> parse_json_from_disk(std::string_view text) {
  auto parsed = Payload::parse(text);
  if (!parsed) return std::nullopt;
  return std::move(parsed->value);
}

}  // namespace velmaro

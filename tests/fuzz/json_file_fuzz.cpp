// JSON the program reads from files and other programs: the depth-bounded reader and the
// registry store read from its file. The reader accepts what the JSON library accepts unless it
// nests deeper than the limit, and what it accepts can be copied, compared and written back; the
// store reads any file without failing and always takes a new value.
#include <fstream>

#include "common/args.h"
#include "common/json_file.h"
#include "fuzz_check.h"
#include "platform/registry.h"

using namespace velmaro;

namespace {

// The deepest nesting of arrays and objects, without recursion.
size_t depth_of(const Json& root) {
  size_t deepest = 0;
  std::vector<std::pair<const Json*, size_t>> todo{{&root, 1}};
  while (!todo.empty()) {
    auto [j, d] = todo.back();
    todo.pop_back();
    if (!j->is_structured()) continue;
    deepest = std::max(deepest, d);
    for (const Json& child : *j) todo.emplace_back(&child, d + 1);
  }
  return deepest;
}

void check_reader(std::string_view text, const std::optional<Json>& j) {
  if (!j) {
    // What the library takes is refused only for its depth.
    if (Json::accept(text)) FUZZ_CHECK(depth_of(Json::parse(text)) > kMaxPayloadDepth);
    return;
  }
  FUZZ_CHECK(Json::accept(text));
  FUZZ_CHECK(depth_of(*j) <= kMaxPayloadDepth);
  Json copy = *j;
  FUZZ_CHECK(copy == *j);
  FUZZ_CHECK(parse_json_from_disk(dump_json(copy)) == copy);
}

void check_registry(std::string_view text, const std::optional<Json>& j) {
  static const bool configured = [] {
    ::setenv("XDG_CONFIG_HOME", fuzz::scratch_folder().c_str(), 1);
    std::filesystem::create_directories(fuzz::scratch_folder() / "velmaro");
    return true;
  }();
  (void)configured;
  std::ofstream(*platform::registry_path(), std::ios::binary | std::ios::trunc) << text;
  std::optional<std::string> want;
  if (j && j->is_object() && j->contains("k") && (*j)["k"].is_object() && (*j)["k"].contains("n") &&
      (*j)["k"]["n"].is_string())
    want = (*j)["k"]["n"].get<std::string>();
  FUZZ_CHECK(platform::registry_get("k", "n") == want);
  FUZZ_CHECK(platform::registry_set("k", "n", "v").ok());
  FUZZ_CHECK(platform::registry_get("k", "n") == "v");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto j = parse_json_from_disk(text);
  check_reader(text, j);
  check_registry(text, j);
  return 0;
}

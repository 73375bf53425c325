// The argument reader: any text a page sends as a command's arguments. A text the JSON library
// accepts is accepted with the same value (the last of two equal keys wins) unless it nests too
// deep, every repeated key is noted at an object that holds it, and every reader answers a value
// or a readable refusal.
#include <functional>
#include <unordered_set>

#include "common/args.h"
#include "fuzz_check.h"

using namespace velmaro;

namespace {

void read_every_way(const Payload& p, const std::string& key) {
  Args a("fuzz_command", p);
  switch (std::hash<std::string>{}(key) % 9) {
    case 0:
      a.text(key);
      break;
    case 1:
      a.opt_text(key);
      break;
    case 2:
      a.boolean(key);
      break;
    case 3:
      a.u16(key);
      break;
    case 4:
      a.i32(key);
      break;
    case 5:
      a.u32(key);
      break;
    case 6:
      a.opt_number(key);
      break;
    case 7:
      a.texts(key);
      break;
    default:
      a.bytes(key);
      break;
  }
  if (!a.ok()) {
    FUZZ_CHECK(a.error().starts_with("invalid args `" + key + "` for command `fuzz_command`: "));
    FUZZ_CHECK(fuzz::is_json_text(answer_json_text(Answer::value(a.error()))));
  }
  // A record reader sees the object rule: a map with a repeated key is refused.
  Args r("fuzz_command", p);
  r.record<bool>(key, [](const Field& f, std::string* error) -> std::optional<bool> {
    if (!f.object(error)) return std::nullopt;
    return true;
  });
}

// Every object inside `v`, by its member map.
void collect_objects(const Json& v, std::unordered_set<const Json::object_t*>& out) {
  if (v.is_object()) out.insert(&v.get_ref<const Json::object_t&>());
  if (v.is_structured())
    for (const Json& child : v) collect_objects(child, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  std::string error;
  auto p = Payload::parse(text, &error);
  bool library_accepts = Json::accept(text);
  if (!p) {
    FUZZ_CHECK(!error.empty());
    // What the library takes is refused only for its depth.
    if (library_accepts) FUZZ_CHECK(error.find("nested deeper than") != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(library_accepts);
  FUZZ_CHECK(p->value == Json::parse(text));

  // Every note names an object of this payload that holds the repeated key.
  std::unordered_set<const Json::object_t*> objects;
  collect_objects(p->value, objects);
  for (const auto& [object, key] : p->duplicates) {
    FUZZ_CHECK(objects.count(object) == 1);
    FUZZ_CHECK(object->count(key) == 1);
  }

  // What is answered back is JSON and reads back as the same value.
  std::string out = dump_json(p->value);
  auto again = Payload::parse(out);
  FUZZ_CHECK(again && again->value == p->value && again->duplicates.empty());

  if (p->value.is_object()) {
    size_t n = 0;
    for (auto it = p->value.begin(); it != p->value.end() && n < 16; ++it, ++n)
      read_every_way(*p, it.key());
    read_every_way(*p, "absent");
  }
  return 0;
}

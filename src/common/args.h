// Reading a command's arguments out of its JSON payload.
//
// The reader is sticky: the first argument that fails records the rejection text and every later
// read returns an empty value, so a handler reads all of its arguments in table order and checks
// once. The texts are the bridge's:
//   invalid args `<key>` for command `<name>`: command <name> missing required key <key>
//   invalid args `<key>` for command `<name>`: <description of the mismatch>
//   invalid args `<key>` for command `<name>`: command <name> expected a value for key <key> but
//   the IPC call used a bytes payload
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/answer.h"
#include "common/text.h"

namespace velmaro {

// The deepest nesting of arrays and objects a payload may have. Copying and writing JSON recurse
// once per level, so a page's payload a hundred thousand levels deep would overflow the stack of
// whichever thread handles it; no real argument comes near this.
inline constexpr size_t kMaxPayloadDepth = 512;

// The largest payload text a page may send. The parsed form of a JSON array of byte values takes
// several times its text, so without a ceiling one call could take most of the memory; the
// largest real arguments (a file's text, a downloaded file's bytes) stay far below it.
inline constexpr size_t kMaxPayloadBytes = 128u << 20;

// A parsed call payload. The JSON library keeps the last of two equal keys silently, so the
// parser notes every object that had a key twice for the record readers.
struct Payload {
  Json value;  // normally an object
  bool is_bytes = false;
  // The objects that had a key twice, each with the first key repeated. An object is known by
  // its member map, which stays where it is when the value moves; a copy of the payload knows
  // the same objects in the copy.
  std::unordered_map<const Json::object_t*, std::string> duplicates;

  Payload() = default;
  Payload(const Payload& other);
  Payload& operator=(const Payload& other);
  Payload(Payload&&) = default;
  Payload& operator=(Payload&&) = default;

  // Parses JSON text; nullopt and `error` set when the text is not JSON, nests deeper than
  // kMaxPayloadDepth or is longer than kMaxPayloadBytes.
  static std::optional<Payload> parse(std::string_view text, std::string* error = nullptr);
  static Payload bytes() {
    Payload p;
    p.is_bytes = true;
    return p;
  }
  static Payload of(Json v) {
    Payload p;
    p.value = std::move(v);
    return p;
  }
  // The key given twice in `object` (a value inside this payload), if any.
  const std::string* duplicate_in(const Json& object) const;
  // The same for the object at a JSON pointer ("" is the whole payload).
  const std::string* duplicate_at(std::string_view pointer) const;
};

// How a command words a path it cannot use, given the path as sent.
using PathRefusal = std::function<std::string(const std::string& path)>;

// Describes a JSON value the way type mismatches are reported: `string "x"`, "integer `5`",
// "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe_unexpected(const Json& v);
std::string invalid_type(const Json& v, std::string_view expected);
// An integer in [lo, hi]; floats and other types are refused. `kind` names it ("u16").
std::optional<int64_t> read_integer(const Json& v, int64_t lo, int64_t hi, std::string_view kind,
                                    std::string* error);

// One value inside the payload, with its location, for reading records field by field.
// Every read returns nullopt and sets `error` (the description after the key) on failure.
class Field {
 public:
  Field(const Json& v, std::string pointer, const Payload& p)
      : v_(&v), pointer_(std::move(pointer)), payload_(&p) {}

  const Json& json() const { return *v_; }
  const std::string& pointer() const { return pointer_; }

  std::optional<std::string> text(std::string* error) const;
  std::optional<bool> boolean(std::string* error) const;
  // Integers of a kind: refuses floats and values outside [lo, hi]; `kind` names it ("u16").
  std::optional<int64_t> integer(int64_t lo, int64_t hi, std::string_view kind,
                                 std::string* error) const;
  std::optional<uint64_t> unsigned64(std::string* error) const;
  std::optional<double> number(std::string* error) const;  // any JSON number

  // An object: checks the type and that no key was given twice.
  bool object(std::string* error) const;
  Field member(std::string_view key) const;  // only for keys that exist
  Field element(size_t index) const;

  // Object field helpers for records: absent or null → nullopt without error for optional ones.
  bool has(std::string_view key) const;

 private:
  const Json* v_;
  std::string pointer_;
  const Payload* payload_;
};

class Args {
 public:
  Args(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

  std::string text(std::string_view key);
  std::optional<std::string> opt_text(std::string_view key);
  bool boolean(std::string_view key);
  uint16_t u16(std::string_view key);
  int32_t i32(std::string_view key);
  uint32_t u32(std::string_view key);
  std::optional<uint64_t> opt_number(std::string_view key);  // unsigned, null/absent = none
  std::vector<std::string> texts(std::string_view key);
  std::vector<uint8_t> bytes(std::string_view key);

  // Texts that the command hands to the system as paths. One that holds U+0000 (holds_nul) is
  // refused with `refuse(path)`, the command's own text for a path it cannot use, or without
  // one like a value of the wrong kind: invalid args `<key>` for command `<name>`: invalid
  // value: string "…", expected a path without U+0000.
  std::string path(std::string_view key, const PathRefusal& refuse = {});
  std::optional<std::string> opt_path(std::string_view key, const PathRefusal& refuse = {});
  std::vector<std::string> paths(std::string_view key, const PathRefusal& refuse = {});

  // A record read by `read(Field, std::string* error) -> std::optional<T>`.
  template <class T, class Reader>
  T record(std::string_view key, Reader read) {
    auto f = field(key, false);
    if (!f) return T{};
    std::string err;
    auto out = read(*f, &err);
    if (!out) {
      fail_with(key, err);
      return T{};
    }
    return std::move(*out);
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  Answer failure() const { return Answer::fail(error_); }

 private:
  // The value under `key`, or null (after recording the failure, unless `optional` and the key
  // is absent or null).
  const Json* value(std::string_view key, bool optional);
  std::optional<Field> field(std::string_view key, bool optional);
  void fail_with(std::string_view key, std::string_view description);
  // Records the refusal of a path argument (see path()); false when it was refused.
  bool check_path(std::string_view key, const std::string& value, const PathRefusal& refuse);

  std::string_view command_;
  const Payload& payload_;
  std::string error_;
};

}  // namespace velmaro

// Leaves a command handler with the reader's rejection when any argument failed to read. A
// handler reads all of its arguments first, then checks once:
//   std::string path = c.args.path("path");
//   bool recursive = c.args.boolean("recursive");
//   VELMARO_TRY_ARGS(c.args);
//   return remove(path, recursive);
// The handler's return type must take an Answer.
#define VELMARO_TRY_ARGS(args)                 \
  do {                                         \
    if (!(args).ok()) return (args).failure(); \
  } while (0)

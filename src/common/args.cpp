/*
 * Parses a call's JSON text into a tree, then reads typed arguments out of that tree, with a
 * mismatch turned into a rejection text. During parsing, the address of an object's member map
 * serves as its identity, so that a key given twice can still be reported once the tree holds only
 * the last value. Args looks a key up through value(), passes the result to a free reader such as
 * read_integer, and records a failure through fail_with. Once error_ is set, later lookups return
 * nothing, so a handler may read its arguments in a row and check ok() at the end. Field does the
 * same for values nested in records, but hands its error text back to the caller.
 */
#include "common/args.h"

#include <fmt/format.h>

#include <limits>

namespace velmaro {
namespace {

// JSON pointer token escaping ("~" → "~0", "/" → "~1").
void append_token(std::string& out, std::string_view token) {
  out += '/';
  for (char c : token) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
}

// Calls `fn` for every object in `root`, without recursion.
template <class Fn>
void for_each_object(const Json& root, Fn fn) {
  // The pending values live on the heap, so deep nesting costs no call stack. Siblings come out
  // last first, so `fn` must not depend on the order, and it must leave the tree as it is because
  // raw pointers into it are waiting here.
  std::vector<const Json*> todo{&root};
  while (!todo.empty()) {
    const Json* j = todo.back();
    todo.pop_back();
    if (j->is_object()) fn(*j);
    if (j->is_structured())
      for (const Json& child : *j) todo.push_back(&child);
  }
}

// Yields null for a value that is not an object, so callers test is_object() first.
const Json::object_t* members_of(const Json& object) {
  return object.get_ptr<const Json::object_t*>();
}

// Builds the DOM like the library's own parser, notes objects that receive a key twice, and
// refuses nesting deeper than kMaxPayloadDepth. Every step costs the same whatever the depth, so
// parsing takes time in proportion to the text.
class DomBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit DomBuilder(Payload& out) : out_(out) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    Frame& top = stack_.back();
    // The null is a placeholder until place() writes the member's value. `k` may be moved from
    // even when the key already exists, so the code below takes the key's text from `it->first`.
    auto [it, inserted] = top.node->get_ref<Json::object_t&>().emplace(std::move(k), nullptr);
    if (!inserted) {
      // A repeated key keeps the last value, as the library does; the object is remembered with
      // the first key it repeated. The value it replaces goes, and with it what was noted inside.
      out_.duplicates.try_emplace(members_of(*top.node), it->first);
      // Must run before the old value is overwritten: it walks that value to find the addresses to
      // drop.
      forget(it->second);
      it->second = nullptr;
    }
    // The slot stays valid while the member's value is read, since adding entries to a map does
    // not move the existing ones.
    top.slot = &it->second;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // The exception lives only for this call, so its text is copied out. Returning false ends the
    // parse.
    error_ = ex.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // One container that is still open. `node` points into the tree being built. For an object,
  // key() sets `slot` before the member's value arrives.
  struct Frame {
    Json* node;
    Json* slot = nullptr;  // objects: the member being read
  };

  bool open(Json container) {
    // Checked before the container is placed: with 512 open, a 513th is refused, while plain
    // values inside the 512th still pass. Returning false stops the parser without a call to
    // parse_error, so this text is the one reported.
    if (stack_.size() >= kMaxPayloadDepth) {
      error_ = fmt::format("JSON nested deeper than {} levels", kMaxPayloadDepth);
      return false;
    }
    stack_.push_back({place(std::move(container))});
    return true;
  }
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  Json* place(Json v) {
    // With no container open, the value is the root of the document.
    if (stack_.empty()) {
      out_.value = std::move(v);
      return &out_.value;
    }
    Frame& top = stack_.back();
    if (top.node->is_array()) {
      // Growing the array may move its elements. No frame points at one of them then, because an
      // element that is a container has been closed and popped before its parent receives the
      // next.
      top.node->push_back(std::move(v));
      return &top.node->back();
    }
    *top.slot = std::move(v);
    return top.slot;
  }
  // A freed object's address can come back for a new one: nothing noted may refer to it.
  void forget(const Json& gone) {
    // Skips the walk in the usual case of no repeated keys. A replaced value is walked once and
    // then freed, which keeps parsing linear.
    if (out_.duplicates.empty() || !gone.is_structured()) return;
    for_each_object(gone, [&](const Json& o) { out_.duplicates.erase(members_of(o)); });
  }

  Payload& out_;
  std::vector<Frame> stack_;
  std::string error_;
};

}  // namespace

// The copied tree has member maps at new addresses, so the keys of `other.duplicates` would mean
// nothing here and have to be translated one by one.
Payload::Payload(const Payload& other) : value(other.value), is_bytes(other.is_bytes) {
  if (other.duplicates.empty()) return;
  // The copy has the same shape: walk both side by side and note the copy's objects.
  std::vector<std::pair<const Json*, const Json*>> todo{{&other.value, &value}};
  while (!todo.empty()) {
    auto [from, to] = todo.back();
    todo.pop_back();
    if (from->is_object()) {
      auto it = other.duplicates.find(members_of(*from));
      if (it != other.duplicates.end()) duplicates.emplace(members_of(*to), it->second);
    }
    if (!from->is_structured()) continue;
    // Equal objects iterate their keys in the same order, so `a` and `b` stay on matching
    // children.
    for (auto a = from->begin(), b = to->begin(); a != from->end(); ++a, ++b)
      todo.emplace_back(&*a, &*b);
  }
}

Payload& Payload::operator=(const Payload& other) {
  // The copy is completed before anything here changes, and the move that follows keeps the member
  // maps where they are, so the noted addresses still hold.
  if (this != &other) *this = Payload(other);
  return *this;
}

std::optional<Payload> Payload::parse(std::string_view text, std::string* error) {
  // Tested before parsing, so an oversized text never gets a tree built for it.
  if (text.size() > kMaxPayloadBytes) {
    if (error)
      *error = fmt::format("the arguments are {} bytes long; at most {} bytes are accepted",
                           text.size(), kMaxPayloadBytes);
    return std::nullopt;
  }
  Payload p;
  DomBuilder builder(p);
  // The last two flags demand that nothing but whitespace follows the value, and that comments
  // count as errors.
  bool ok =
      Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  if (!ok) {
    if (error) *error = builder.error();
    return std::nullopt;
  }
  // The builder refers to `p`, but its work is done by now; the noted addresses survive the move
  // into the result.
  return p;
}

// Looks up by address, so an equal copy of the object finds nothing. The returned text belongs to
// `duplicates` and lives as long as its entry there.
const std::string* Payload::duplicate_in(const Json& object) const {
  if (duplicates.empty() || !object.is_object()) return nullptr;
  auto it = duplicates.find(members_of(object));
  return it == duplicates.end() ? nullptr : &it->second;
}

const std::string* Payload::duplicate_at(std::string_view pointer) const {
  // A malformed pointer and one that leads nowhere both throw in the library; either is answered
  // as "no repeated key".
  try {
    return duplicate_in(value.at(Json::json_pointer(std::string(pointer))));
  } catch (const Json::exception&) {
    return nullptr;
  }
}

std::string describe_unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<uint64_t>());
    case Json::value_t::number_float: {
      double d = v.get<double>();
      std::string s = fmt::format("{}", d);
      // Marks whole floats as floats: 2.0 formats as "2" and becomes "2.0", while "1.5" and
      // "1e+20" stay as they are. The "n" in the set leaves "inf" and "nan" alone.
      if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
      return fmt::format("floating point `{}`", s);
    }
    case Json::value_t::string:
      // Serialising adds the quotes and escapes, so control characters in the value cannot break
      // up the message.
      return fmt::format("string {}", dump_json(v));
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_unexpected(v), expected);
}

namespace {

// Unlike Payload::parse, the readers write to `error` without testing it, so it must not be null.
std::optional<std::string> read_text(const Json& v, std::string* error) {
  if (!v.is_string()) {
    *error = invalid_type(v, "a string");
    return std::nullopt;
  }
  return v.get<std::string>();
}

std::optional<bool> read_bool(const Json& v, std::string* error) {
  if (!v.is_boolean()) {
    *error = invalid_type(v, "a boolean");
    return std::nullopt;
  }
  return v.get<bool>();
}

std::optional<uint64_t> read_u64(const Json& v, std::string* error) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // The library's parser stores non-negative integers as unsigned, but a value built in code from
  // a signed integer can arrive here and passes if it is not negative. -1 gives "invalid value:
  // integer `-1`, expected u64"; 1.0 is refused as an invalid type.
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i >= 0) return static_cast<uint64_t>(i);
    *error = fmt::format("invalid value: {}, expected u64", describe_unexpected(v));
    return std::nullopt;
  }
  *error = invalid_type(v, "u64");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Field::text(std::string* error) const {
  return read_text(*v_, error);
}
std::optional<bool> Field::boolean(std::string* error) const {
  return read_bool(*v_, error);
}

std::optional<int64_t> read_integer(const Json& v, int64_t lo, int64_t hi, std::string_view kind,
                                    std::string* error) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    // A negative `hi` would turn into a huge number in the cast, hence the test before it. For
    // u16, 70000 exceeds 65535 and falls through to the "invalid value" text at the end.
    if (hi >= 0 && u <= static_cast<uint64_t>(hi)) return static_cast<int64_t>(u);
  } else if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i >= lo && i <= hi) return i;
  } else {
    *error = invalid_type(v, kind);
    return std::nullopt;
  }
  *error = fmt::format("invalid value: {}, expected {}", describe_unexpected(v), kind);
  return std::nullopt;
}

std::optional<int64_t> Field::integer(int64_t lo, int64_t hi, std::string_view kind,
                                      std::string* error) const {
  return read_integer(*v_, lo, hi, kind, error);
}

std::optional<uint64_t> Field::unsigned64(std::string* error) const {
  return read_u64(*v_, error);
}

std::optional<double> Field::number(std::string* error) const {
  if (!v_->is_number()) {
    *error = invalid_type(*v_, "f64");
    return std::nullopt;
  }
  // Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
  return v_->get<double>();
}

bool Field::object(std::string* error) const {
  if (!v_->is_object()) {
    *error = invalid_type(*v_, "a map");
    return false;
  }
  // Covers this object's own keys only; a nested record needs its own object() call. For
  // {"a":1,"a":2} the error is "duplicate field `a`".
  if (const std::string* dup = payload_->duplicate_in(*v_)) {
    *error = fmt::format("duplicate field `{}`", *dup);
    return false;
  }
  return true;
}

bool Field::has(std::string_view key) const {
  if (!v_->is_object()) return false;
  auto it = v_->find(key);
  return it != v_->end() && !it->is_null();
}

Field Field::member(std::string_view key) const {
  std::string p = pointer_;
  append_token(p, key);
  // at() throws when the key is absent, so call has() first. The new Field points into the
  // payload, which must outlive it. Member "a/b" of "/opts" gets the pointer "/opts/a~1b".
  return Field(v_->at(std::string(key)), std::move(p), *payload_);
}

Field Field::element(size_t index) const {
  std::string p = pointer_;
  append_token(p, std::to_string(index));
  // An index past the end throws. Element 2 of "/items" gets the pointer "/items/2".
  return Field(v_->at(index), std::move(p), *payload_);
}

void Args::fail_with(std::string_view key, std::string_view description) {
  // The first failure wins; later ones leave its text untouched.
  if (!error_.empty()) return;
  error_ = fmt::format("invalid args `{}` for command `{}`: {}", key, command_, description);
}

const Json* Args::value(std::string_view key, bool optional) {
  if (!error_.empty()) return nullptr;
  // Comes before the lookup, so a bytes payload also rejects optional arguments.
  if (payload_.is_bytes) {
    fail_with(key, fmt::format("command {} expected a value for key {} but the IPC call used a "
                               "bytes payload",
                               command_, key));
    return nullptr;
  }
  const Json& root = payload_.value;
  // A root that is not an object is treated as having no keys. A required key holding null is
  // still returned, and the typed reader then refuses it as "invalid type: null".
  auto it = root.is_object() ? root.find(key) : root.end();
  if (it == root.end() || (optional && it->is_null())) {
    if (!optional) fail_with(key, fmt::format("command {} missing required key {}", command_, key));
    return nullptr;
  }
  return &*it;
}

std::optional<Field> Args::field(std::string_view key, bool optional) {
  const Json* v = value(key, optional);
  if (!v) return std::nullopt;
  std::string pointer;
  append_token(pointer, key);
  return Field(*v, std::move(pointer), payload_);
}

std::string Args::text(std::string_view key) {
  const Json* f = value(key, false);
  // Null means value() has already recorded the failure, so an empty result is enough. The other
  // required readers follow the same pattern.
  if (!f) return {};
  std::string err;
  auto v = read_text(*f, &err);
  if (!v) fail_with(key, err);
  return v.value_or(std::string());
}

std::optional<std::string> Args::opt_text(std::string_view key) {
  const Json* f = value(key, true);
  // Absent, null and failed arguments all come back as nullopt; only ok() tells a failure from the
  // others.
  if (!f) return std::nullopt;
  std::string err;
  auto v = read_text(*f, &err);
  if (!v) fail_with(key, err);
  return v;
}

bool Args::boolean(std::string_view key) {
  const Json* f = value(key, false);
  if (!f) return false;
  std::string err;
  auto v = read_bool(*f, &err);
  if (!v) fail_with(key, err);
  return v.value_or(false);
}

uint16_t Args::u16(std::string_view key) {
  const Json* f = value(key, false);
  if (!f) return 0;
  std::string err;
  auto v = read_integer(*f, 0, std::numeric_limits<uint16_t>::max(), "u16", &err);
  if (!v) fail_with(key, err);
  // The range check has already bounded the value, so the narrowing loses nothing.
  return static_cast<uint16_t>(v.value_or(0));
}

int32_t Args::i32(std::string_view key) {
  const Json* f = value(key, false);
  if (!f) return 0;
  std::string err;
  auto v = read_integer(*f, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max(), "i32", &err);
  if (!v) fail_with(key, err);
  return static_cast<int32_t>(v.value_or(0));
}

uint32_t Args::u32(std::string_view key) {
  const Json* f = value(key, false);
  if (!f) return 0;
  std::string err;
  auto v = read_integer(*f, 0, std::numeric_limits<uint32_t>::max(), "u32", &err);
  if (!v) fail_with(key, err);
  return static_cast<uint32_t>(v.value_or(0));
}

std::optional<uint64_t> Args::opt_number(std::string_view key) {
  const Json* f = value(key, true);
  if (!f) return std::nullopt;
  std::string err;
  auto v = read_u64(*f, &err);
  if (!v) fail_with(key, err);
  return v;
}

std::vector<std::string> Args::texts(std::string_view key) {
  const Json* f = value(key, false);
  if (!f) return {};
  if (!f->is_array()) {
    fail_with(key, invalid_type(*f, "a sequence"));
    return {};
  }
  std::vector<std::string> out;
  out.reserve(f->size());
  for (const Json& item : *f) {
    if (!item.is_string()) {
      fail_with(key, invalid_type(item, "a string"));
      // One wrong item discards the whole list, so a handler cannot see part of it. The text names
      // the argument's key, not the item's index.
      return {};
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<uint8_t> Args::bytes(std::string_view key) {
  const Json* f = value(key, false);
  if (!f) return {};
  if (!f->is_array()) {
    fail_with(key, invalid_type(*f, "a sequence"));
    return {};
  }
  std::vector<uint8_t> out;
  out.reserve(f->size());
  for (const Json& item : *f) {
    std::string err;
    // An item of 256 gives "invalid value: integer `256`, expected u8", and the list comes back
    // empty.
    auto b = read_integer(item, 0, 255, "u8", &err);
    if (!b) {
      fail_with(key, err);
      return {};
    }
    out.push_back(static_cast<uint8_t>(*b));
  }
  return out;
}

bool Args::check_path(std::string_view key, const std::string& value, const PathRefusal& refuse) {
  if (!holds_nul(value)) return true;
  // Needed because the refusal text below is assigned to `error_` directly, without the guard in
  // fail_with; an earlier failure must keep its text. As an empty `error_` counts as success,
  // `refuse` has to return a non-empty text.
  if (!error_.empty()) return false;
  if (refuse)
    error_ = refuse(value);
  else
    fail_with(key, fmt::format("invalid value: {}, expected a path without U+0000",
                               describe_unexpected(Json(value))));
  return false;
}

std::string Args::path(std::string_view key, const PathRefusal& refuse) {
  std::string v = text(key);
  return check_path(key, v, refuse) ? v : std::string();
}

std::optional<std::string> Args::opt_path(std::string_view key, const PathRefusal& refuse) {
  auto v = opt_text(key);
  // A refused path looks the same as an absent one here; the recorded error makes the difference.
  if (v && !check_path(key, *v, refuse)) return std::nullopt;
  return v;
}

std::vector<std::string> Args::paths(std::string_view key, const PathRefusal& refuse) {
  auto v = texts(key);
  // Stops at the first refused path and drops the paths that passed before it.
  for (const auto& p : v)
    if (!check_path(key, p, refuse)) return {};
  return v;
}

}  // namespace velmaro

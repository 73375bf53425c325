// Reading `KlineEngineInput` and `KlineCandle`. Both records come as an object or as an array of
// their fields in order; the descriptions of faults follow the argument reader's wording, so the
// page sees the same kind of text as for every other command.
#include <fmt/format.h>

#include <limits>

#include "kline_engine/kline_engine.h"

namespace velmaro::kline {
namespace {

// `n` is the length found and `fields` the length wanted: two elements in a candle array give
// "invalid length 2, expected struct KlineCandle with 5 elements".
std::string too_short(size_t n, std::string_view record, size_t fields) {
  return fmt::format("invalid length {}, expected struct {} with {} elements", n, record, fields);
}

std::string too_long(size_t n) {
  return fmt::format("invalid length {}, expected fewer elements in array", n);
}

std::optional<KlineCandle> read_candle(const Field& f, std::string* error) {
  KlineCandle out;
  // `fields` and `names` run in parallel, and `fields` also fixes the order of the array form. A
  // change to the order or number of entries must be made in both, and in the literal 5s below.
  double KlineCandle::*const fields[] = {&KlineCandle::o, &KlineCandle::h, &KlineCandle::l,
                                         &KlineCandle::c, &KlineCandle::v};
  const char* const names[] = {"o", "h", "l", "c", "v"};

  if (f.json().is_array()) {
    size_t n = f.json().size();
    // Elements are read before the length is judged, so a bad value wins over a wrong length: [1,
    // "x"] is reported for "x", not for having two elements.
    for (size_t i = 0; i < n && i < 5; ++i) {
      auto v = f.element(i).number(error);
      if (!v) return std::nullopt;
      out.*fields[i] = *v;
    }
    if (n < 5) {
      *error = too_short(n, "KlineCandle", 5);
      return std::nullopt;
    }
    if (n > 5) {
      *error = too_long(n);
      return std::nullopt;
    }
    return out;
  }

  if (!f.json().is_object()) {
    *error = invalid_type(f.json(), "struct KlineCandle");
    return std::nullopt;
  }
  if (!f.object(error)) return std::nullopt;
  // A candle's fields default to 0, so the value alone can't tell a missing field from a real
  // zero.
  bool seen[5] = {};
  // A key that matches no name is passed over by this loop, while a surplus element in the array
  // form is an error.
  for (const auto& item : f.json().items()) {
    for (size_t i = 0; i < 5; ++i) {
      if (item.key() != names[i]) continue;
      auto v = f.member(item.key()).number(error);
      if (!v) return std::nullopt;
      out.*fields[i] = *v;
      seen[i] = true;
    }
  }
  // Only the first gap in o, h, l, c, v order is named: with just `o` and `c` present, the text is
  // about `h`.
  for (size_t i = 0; i < 5; ++i) {
    if (!seen[i]) {
      *error = fmt::format("missing field `{}`", names[i]);
      return std::nullopt;
    }
  }
  return out;
}

// All or nothing: the first candle that can't be read ends the reading and its error stands. An
// empty array is accepted and gives an empty vector.
std::optional<std::vector<KlineCandle>> read_candles(const Field& f, std::string* error) {
  if (!f.json().is_array()) {
    *error = invalid_type(f.json(), "a sequence");
    return std::nullopt;
  }
  std::vector<KlineCandle> out;
  out.reserve(f.json().size());
  for (size_t i = 0; i < f.json().size(); ++i) {
    auto c = read_candle(f.element(i), error);
    if (!c) return std::nullopt;
    out.push_back(*c);
  }
  return out;
}

// Reads one field of the input into `in`; false (with `error`) when its value is unreadable.
bool read_input_field(size_t index, const Field& f, KlineEngineInput& in, std::string* error) {
  // The index is a position in the `names` table of `read_engine_input`, which is also the
  // position in the array form.
  switch (index) {
    case 0: {
      auto candles = read_candles(f, error);
      if (!candles) return false;
      in.candles = std::move(*candles);
      return true;
    }
    case 1: {
      // The bounds passed here are those of int32_t, so the cast below loses nothing.
      auto p = f.integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                         "i32", error);
      if (!p) return false;
      in.position = static_cast<int32_t>(*p);
      return true;
    }
    case 2: {
      // Null leaves the optional empty, just as leaving the key out of an object does. The array
      // form needs this, because it must have all four elements even when no strength is given.
      if (f.json().is_null()) return true;
      auto s = f.number(error);
      if (!s) return false;
      in.strength = *s;
      return true;
    }
    default: {
      if (f.json().is_null()) return true;
      auto l = f.text(error);
      if (!l) return false;
      in.lang = std::move(*l);
      return true;
    }
  }
}

}  // namespace

std::optional<KlineEngineInput> read_engine_input(const Field& f, std::string* error) {
  const char* const names[] = {"candles", "position", "strength", "lang"};
  KlineEngineInput in;

  if (f.json().is_array()) {
    size_t n = f.json().size();
    // As with candles, values are read first and the length is checked afterwards, so [candles, 0]
    // fails for its length only once both elements have been read.
    for (size_t i = 0; i < n && i < 4; ++i)
      if (!read_input_field(i, f.element(i), in, error)) return std::nullopt;
    if (n < 4) {
      *error = too_short(n, "KlineEngineInput", 4);
      return std::nullopt;
    }
    if (n > 4) {
      *error = too_long(n);
      return std::nullopt;
    }
    return in;
  }

  if (!f.json().is_object()) {
    *error = invalid_type(f.json(), "struct KlineEngineInput");
    return std::nullopt;
  }
  if (!f.object(error)) return std::nullopt;
  bool seen[4] = {};
  for (const auto& item : f.json().items()) {
    for (size_t i = 0; i < 4; ++i) {
      if (item.key() != names[i]) continue;
      if (!read_input_field(i, f.member(item.key()), in, error)) return std::nullopt;
      seen[i] = true;
    }
  }
  // `strength` and `lang` may be left out; the other two may not.
  for (size_t i = 0; i < 2; ++i) {
    if (!seen[i]) {
      *error = fmt::format("missing field `{}`", names[i]);
      return std::nullopt;
    }
  }
  return in;
}

}  // namespace velmaro::kline

// What a command hands back across the boundary: a JSON value, raw bytes, or an error text.
// Failures travel as values, never as exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/expected.h"

namespace velmaro {

using Json = nlohmann::json;

struct Answer {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  Json json;                   // Kind::Json (null for "answers nothing")
  std::vector<uint8_t> bytes;  // Kind::Bytes: delivered to the page as an ArrayBuffer
  std::string error;           // Kind::Error: the rejection text, unchanged
  // Kind::Json, optional: the answer as sent, for records whose key order is part of what the page
  // receives (`json` holds the same value with its keys sorted, or null for an answer written as
  // text alone).
  std::string json_text;

  static Answer null() { return {}; }
  static Answer value(Json v) {
    Answer a;
    a.json = std::move(v);
    return a;
  }
  static Answer ordered(const nlohmann::ordered_json& v) {
    Answer a;
    a.json = Json(v);
    a.json_text = v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return a;
  }
  static Answer raw(std::vector<uint8_t> b) {
    Answer a;
    a.kind = Kind::Bytes;
    a.bytes = std::move(b);
    return a;
  }
  static Answer fail(std::string text) {
    Answer a;
    a.kind = Kind::Error;
    a.error = std::move(text);
    return a;
  }

  bool ok() const { return kind != Kind::Error; }
};

// Null when `r` succeeded (its value is not sent), else its error text.
template <class T>
Answer null_or_error(const Expected<T>& r) {
  return r ? Answer::null() : Answer::fail(r.error());
}

// Serialises JSON for the page; invalid UTF-8 (which nothing should produce) becomes U+FFFD
// instead of throwing.
inline std::string dump_json(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The text of a JSON answer as the page receives it.
inline std::string answer_json_text(const Answer& a) {
  return a.json_text.empty() ? dump_json(a.json) : a.json_text;
}

}  // namespace velmaro

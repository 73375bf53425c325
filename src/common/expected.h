// A value or an error text: how fallible helpers report failure without exceptions.
//
// Every function that can fail returns `Expected<T>`; one that has nothing to hand back but "done"
// returns `Expected<void>` (`return {};` on success, `return failure("…");` on failure).
//
// VELMARO_TRY(expr) passes a failure up unchanged: when `expr` (any Expected) failed, the calling
// function returns a Failure holding the same text; otherwise it carries on.
//   VELMARO_TRY(write_all(fd, bytes));
//   VELMARO_TRY(rename_into_place(tmp, path));
//   return {};
// It works in any function whose return type takes a Failure (an Expected of any kind).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace velmaro {

struct Failure {
  std::string text;
};
inline Failure failure(std::string text) {
  return Failure{std::move(text)};
}

template <class T>
class Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Expected(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Failure> v_;
};

// Done, or an error text.
template <>
class Expected<void> {
 public:
  Expected() = default;
  Expected(Failure f) : failed_(true), error_(std::move(f.text)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

}  // namespace velmaro

#define VELMARO_TRY(expr)                                                                  \
  do {                                                                                     \
    auto&& velmaro_try_result_ = (expr);                                                   \
    if (!velmaro_try_result_.ok()) return ::velmaro::failure(velmaro_try_result_.error()); \
  } while (0)

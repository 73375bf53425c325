// A value or an error text: how fallible helpers report failure without exceptions.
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

}  // namespace velmaro

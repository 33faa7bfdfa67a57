/*
 * Holds either a value or an error text in one variant, told apart by index. Both constructors are
 * implicit, so a function can simply return its value or fail(...). Test a result before reading
 * it: std::get throws when the other side is held.
 */
#pragma once
// A value or the error text that a command hands back to the page.
#include <string>
#include <utility>
#include <variant>

namespace orvik {

struct ErrorText {
  std::string text;
};

inline ErrorText fail(std::string text) { return ErrorText{std::move(text)}; }

template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(ErrorText error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  // Tells success, not content: a Result<bool> holding false still tests true.
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // Refers into this Result, so move the value out before the Result goes away.
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(state_).text; }
  ErrorText take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, ErrorText> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }

}  // namespace orvik

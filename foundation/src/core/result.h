#pragma once
// A value or the error text that a command hands back to the page.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvik {

struct ErrorText {
  std::string text;
};

inline ErrorText fail(std::string text) { return ErrorText{std::move(text)}; }

template <class T>
class Result;

template <class T>
inline constexpr bool is_result_v = false;
template <class T>
inline constexpr bool is_result_v<Result<T>> = true;

template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(ErrorText error) : state_(std::in_place_index<1>, std::move(error)) {}

  // A value of another type that converts to T (a JSON value into a reply).
  // Its constraint keeps Result and ErrorText out, so it hides no copy or move.
  // NOLINTBEGIN(bugprone-forwarding-reference-overload)
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, ErrorText> &&
           !is_result_v<std::remove_cvref_t<U>> && std::is_constructible_v<T, U&&>) Result(U&& value)
      : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  // NOLINTEND(bugprone-forwarding-reference-overload)

  // A result of another value type that converts to T.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_constructible_v<T, U&&>) Result(Result<U>&& other)
      : state_(other.ok() ? std::variant<T, ErrorText>(std::in_place_index<0>, T(std::move(other).value()))
                          : std::variant<T, ErrorText>(std::in_place_index<1>, std::move(other).take_error())) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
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

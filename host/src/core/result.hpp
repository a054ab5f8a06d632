// Errors as values: every call that crosses a layer boundary answers a Result holding a value or one error text.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace leafmark {

/// The single error text that a failed call reports; the page sees exactly this text.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // a value converts to a successful result
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // an error converts to a failed result
  // A result of a value that converts to T converts alike.
  template <std::convertible_to<T> U>
  Result(Result<U> other)
      : state_(other ? State(std::in_place_index<0>, std::move(other).value())
                     : State(std::in_place_index<1>, other.error())) {}

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  [[nodiscard]] const Error& error() const { return std::get<1>(state_); }
  [[nodiscard]] const std::string& message() const { return error().message; }

 private:
  using State = std::variant<T, Error>;
  State state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // an error converts to a failed result

  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const Error& error() const { return *error_; }
  [[nodiscard]] const std::string& message() const { return error_->message; }

 private:
  std::optional<Error> error_;
};

}  // namespace leafmark

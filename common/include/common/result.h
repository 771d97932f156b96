/*
 * Carries either a value or an error text as a return value. Functions return a plain value or the
 * Failure made by fail(), and both convert implicitly to Result; callers test it before reading
 * either side. The void form keeps a flag and a text instead of a variant.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tavelo {

// An error text that crosses a subsystem boundary unchanged.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

// A value or the error text of the operation that produced it; nothing throws across a boundary.
template <class T>
class [[nodiscard]] Result {
 public:
  // The alternative is chosen by index, not type, so Result<std::string> can still tell a value
  // from an error.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.message)) {}

  [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // Reading the value of a failure, or the error of a success, throws std::bad_variant_access.
  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  [[nodiscard]] const std::string& error() const& { return std::get<1>(state_); }
  [[nodiscard]] std::string&& error() && { return std::get<1>(std::move(state_)); }
  [[nodiscard]] Failure failure() const { return Failure{error()}; }

 private:
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // Default construction means success, so "return {};" reports it; error() is then an empty
  // string.
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.message)), ok_(false) {}

  [[nodiscard]] bool ok() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return ok_; }
  [[nodiscard]] const std::string& error() const& { return error_; }
  [[nodiscard]] Failure failure() const { return Failure{error_}; }

 private:
  std::string error_;
  bool ok_ = true;
};

}  // namespace tavelo

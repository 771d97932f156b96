#pragma once

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavelo::call_diagnostics {

// A mutex around a value that stays unusable once a holder has ended abnormally: an
// exception escaping the guarded code marks it poisoned for good.
template <class T>
class PoisonableLock {
 public:
  explicit PoisonableLock(T value) : value_(std::move(value)) {}

  // Runs `fn(value)` under the lock; nothing when the lock is poisoned or `fn` throws.
  template <class F>
  auto with(F&& fn) -> std::optional<std::invoke_result_t<F, T&>> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    try {
      return std::forward<F>(fn)(value_);
    } catch (...) {
      poisoned_ = true;
      return std::nullopt;
    }
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace tavelo::call_diagnostics

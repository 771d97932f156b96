#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "async/fair_lock_core.h"

namespace tavelo::async {

// Held lock of an AsyncMutex; releases on destruction and can move into another task.
class [[nodiscard]] MutexGuard {
 public:
  MutexGuard() = default;
  explicit MutexGuard(std::shared_ptr<detail::FairLockCore> core) : core_(std::move(core)) {}
  MutexGuard(MutexGuard&& other) noexcept = default;
  MutexGuard& operator=(MutexGuard&& other) noexcept {
    if (this != &other) {
      unlock();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~MutexGuard() { unlock(); }

  [[nodiscard]] bool owns_lock() const noexcept { return core_ != nullptr; }
  void unlock() {
    if (auto core = std::exchange(core_, nullptr)) core->release(detail::LockMode::exclusive);
  }

 private:
  std::shared_ptr<detail::FairLockCore> core_;
};

// Fair (FIFO) async mutex guarding nothing; waiting is cancellation-safe.
class AsyncMutex {
 public:
  AsyncMutex() : core_(std::make_shared<detail::FairLockCore>()) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // A free mutex is taken without suspending; the queue is checked first, so order holds.
  Task<MutexGuard> lock() {
    if (core_->try_acquire(detail::LockMode::exclusive)) co_return MutexGuard(core_);
    co_await core_->async_acquire(detail::LockMode::exclusive, net::use_awaitable);
    co_return MutexGuard(core_);
  }

  std::optional<MutexGuard> try_lock() {
    if (!core_->try_acquire(detail::LockMode::exclusive)) return std::nullopt;
    return MutexGuard(core_);
  }

  [[nodiscard]] std::size_t queued() const { return core_->queued(); }

 private:
  std::shared_ptr<detail::FairLockCore> core_;
};

// Access to the value of a Mutex<T> while its lock is held.
template <class T>
class [[nodiscard]] Locked {
 public:
  Locked(MutexGuard guard, T& value) : guard_(std::move(guard)), value_(&value) {}
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }
  void unlock() { guard_.unlock(); }

 private:
  MutexGuard guard_;
  T* value_;
};

// A value behind a fair async mutex.
template <class T>
class Mutex {
 public:
  Mutex() = default;
  explicit Mutex(T value) : value_(std::move(value)) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  Task<Locked<T>> lock() { co_return Locked<T>(co_await mutex_.lock(), value_); }

  std::optional<Locked<T>> try_lock() {
    auto guard = mutex_.try_lock();
    if (!guard) return std::nullopt;
    return Locked<T>(std::move(*guard), value_);
  }

 private:
  AsyncMutex mutex_;
  T value_{};
};

}  // namespace tavelo::async

#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "async/fair_lock_core.h"

namespace tavelo::async {

// Held side of an AsyncRwLock; releases on destruction.
class [[nodiscard]] RwGuard {
 public:
  RwGuard() = default;
  RwGuard(std::shared_ptr<detail::FairLockCore> core, detail::LockMode mode)
      : core_(std::move(core)), mode_(mode) {}
  RwGuard(RwGuard&&) noexcept = default;
  RwGuard& operator=(RwGuard&& other) noexcept {
    if (this != &other) {
      unlock();
      core_ = std::move(other.core_);
      mode_ = other.mode_;
    }
    return *this;
  }
  ~RwGuard() { unlock(); }

  [[nodiscard]] bool owns_lock() const noexcept { return core_ != nullptr; }
  void unlock() {
    if (auto core = std::exchange(core_, nullptr)) core->release(mode_);
  }

 private:
  std::shared_ptr<detail::FairLockCore> core_;
  detail::LockMode mode_ = detail::LockMode::shared;
};

// Fair async reader-writer lock guarding nothing: waiters are served in arrival order, so a
// shared waiter queued behind an exclusive one waits until that one has had its turn.
class AsyncRwLock {
 public:
  AsyncRwLock() : core_(std::make_shared<detail::FairLockCore>()) {}
  AsyncRwLock(const AsyncRwLock&) = delete;
  AsyncRwLock& operator=(const AsyncRwLock&) = delete;

  Task<RwGuard> lock_shared() { return acquire(detail::LockMode::shared); }
  Task<RwGuard> lock_exclusive() { return acquire(detail::LockMode::exclusive); }

  std::optional<RwGuard> try_lock_shared() { return try_acquire(detail::LockMode::shared); }
  std::optional<RwGuard> try_lock_exclusive() { return try_acquire(detail::LockMode::exclusive); }

  [[nodiscard]] std::size_t queued() const { return core_->queued(); }

 private:
  // A free lock is taken without suspending; the queue is checked first, so order holds.
  Task<RwGuard> acquire(detail::LockMode mode) {
    if (core_->try_acquire(mode)) co_return RwGuard(core_, mode);
    co_await core_->async_acquire(mode, net::use_awaitable);
    co_return RwGuard(core_, mode);
  }

  std::optional<RwGuard> try_acquire(detail::LockMode mode) {
    if (!core_->try_acquire(mode)) return std::nullopt;
    return RwGuard(core_, mode);
  }

  std::shared_ptr<detail::FairLockCore> core_;
};

}  // namespace tavelo::async

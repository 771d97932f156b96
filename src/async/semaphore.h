/*
 * Hands out a fixed number of permits to coroutines, queueing those that find none free. Semaphore
 * is the front end, SemaphoreCore holds the count and the queue under its mutex, and a Permit
 * gives its share back through release. Semaphore and its permits share ownership of the core, so
 * a permit can still be returned after the Semaphore is gone.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "async/waiter.h"

namespace tavelo::async {

namespace detail {

class SemaphoreCore : public std::enable_shared_from_this<SemaphoreCore> {
 public:
  explicit SemaphoreCore(std::size_t permits) : available_(permits) {}

  template <class Token>
  auto async_acquire(Token&& token) {
    return net::async_initiate<Token, void(boost::system::error_code)>(
        [self = shared_from_this()](auto handler) {
          std::unique_lock lock(self->mutex_);
          // Waiters are queued only when this test fails, and release raises the count only with
          // an empty queue, so a non-empty queue implies available_ is 0.
          if (self->queue_.empty() && self->available_ > 0) {
            --self->available_;
            lock.unlock();
            complete(std::move(handler), {});
            return;
          }
          const std::uint64_t id = self->next_id_++;
          enqueue_cancellable(self, self->queue_, id, 0, std::move(handler));
        },
        token);
  }

  bool try_acquire() {
    std::lock_guard lock(mutex_);
    if (!queue_.empty() || available_ == 0) return false;
    --available_;
    return true;
  }

  void release() {
    std::optional<Waiter> next;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        ++available_;
      } else {
        // The permit passes straight to the front waiter without touching available_: with 0 free
        // and two waiting, one release leaves 0 free and one waiting, and no newcomer can take it
        // in between.
        next = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (next) complete_granted(*next);
  }

  [[nodiscard]] std::size_t available() const {
    std::lock_guard lock(mutex_);
    return available_;
  }

 private:
  template <class Core, class Queue, class Handler>
  friend void enqueue_cancellable(const std::shared_ptr<Core>&, Queue&, std::uint64_t, int,
                                  Handler);

  void cancel(std::uint64_t id) {
    std::optional<Waiter> cancelled;
    {
      std::lock_guard lock(mutex_);
      // Empty when the waiter was already granted; it then keeps its permit. Nobody else needs
      // waking here, since a queued waiter holds no permit to pass on.
      cancelled = take_waiter(queue_, id);
    }
    if (cancelled) complete_aborted(*cancelled);
  }

  mutable std::mutex mutex_;
  std::deque<Waiter> queue_;
  std::size_t available_;
  std::uint64_t next_id_ = 1;
};

}  // namespace detail

// One permit of a Semaphore; it can move into another task and is returned on destruction.
class [[nodiscard]] Permit {
 public:
  Permit() = default;
  explicit Permit(std::shared_ptr<detail::SemaphoreCore> core) : core_(std::move(core)) {}
  Permit(Permit&&) noexcept = default;
  Permit& operator=(Permit&& other) noexcept {
    // Without this check, self-assignment would give back the permit still in use.
    if (this != &other) {
      release();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Permit() { release(); }

  [[nodiscard]] bool held() const noexcept { return core_ != nullptr; }
  void release() {
    // Emptying core_ first makes a second call, or the destructor after an explicit release, do
    // nothing.
    if (auto core = std::exchange(core_, nullptr)) core->release();
  }

 private:
  std::shared_ptr<detail::SemaphoreCore> core_;
};

// Counting semaphore; waiters are served in arrival order.
class Semaphore {
 public:
  explicit Semaphore(std::size_t permits)
      : core_(std::make_shared<detail::SemaphoreCore>(permits)) {}

  Task<Permit> acquire() {
    // A cancelled wait throws here, so no Permit is built for a permit that was never taken.
    co_await core_->async_acquire(net::use_awaitable);
    co_return Permit(core_);
  }

  // Never waits: a permit, or nothing when none is free.
  std::optional<Permit> try_acquire() {
    if (!core_->try_acquire()) return std::nullopt;
    return Permit(core_);
  }

  [[nodiscard]] std::size_t available() const { return core_->available(); }

 private:
  std::shared_ptr<detail::SemaphoreCore> core_;
};

}  // namespace tavelo::async

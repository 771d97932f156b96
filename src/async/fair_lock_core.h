/*
 * Keeps one lock's state, writer_ and readers_, beside a queue of waiters that could not be served
 * at once, with mutex_ guarding both. Acquiring takes the lock on the spot or queues; release and
 * cancel move waiters into a local list under mutex_ and complete them after dropping it. The
 * state changes before a handler is posted, so a resumed caller already holds the lock and owes
 * one release in the same mode.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "async/waiter.h"

namespace tavelo::async::detail {

enum class LockMode { shared = 0, exclusive = 1 };

// The queue behind the async mutex and the reader-writer lock. Strictly FIFO: a waiter is
// granted only when everyone queued before it has been granted, so a shared waiter queued
// behind an exclusive one waits for it. A cancelled waiter leaves the queue and lets those
// behind it move up.
class FairLockCore : public std::enable_shared_from_this<FairLockCore> {
 public:
  template <class Token>
  auto async_acquire(LockMode mode, Token&& token) {
    return net::async_initiate<Token, void(boost::system::error_code)>(
        [self = shared_from_this(), mode](auto handler) {
          std::unique_lock lock(self->mutex_);
          if (self->queue_.empty() && self->compatible(mode)) {
            self->take(mode);
            lock.unlock();
            complete(std::move(handler), {});
            return;
          }
          const std::uint64_t id = self->next_id_++;
          // Still under mutex_: a release slipping in between the failed check and the push could
          // leave this waiter queued with nobody to wake it.
          enqueue_cancellable(self, self->queue_, id, static_cast<int>(mode), std::move(handler));
        },
        token);
  }

  bool try_acquire(LockMode mode) {
    std::lock_guard lock(mutex_);
    if (!queue_.empty() || !compatible(mode)) return false;
    take(mode);
    return true;
  }

  void release(LockMode mode) {
    std::vector<Waiter> granted;
    {
      std::lock_guard lock(mutex_);
      if (mode == LockMode::exclusive) {
        writer_ = false;
      } else {
        --readers_;
      }
      grant_front(granted);
    }
    for (auto& waiter : granted) complete_granted(waiter);
  }

  [[nodiscard]] std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  bool compatible(LockMode mode) const {
    return mode == LockMode::exclusive ? !writer_ && readers_ == 0 : !writer_;
  }

  void take(LockMode mode) {
    if (mode == LockMode::exclusive) {
      writer_ = true;
    } else {
      ++readers_;
    }
  }

  // Needs mutex_ held. With the lock free and shared, shared, exclusive, shared queued, the first
  // two are granted, readers_ becomes 2 and the exclusive waiter ends the loop.
  void grant_front(std::vector<Waiter>& granted) {
    while (!queue_.empty()) {
      const auto mode = static_cast<LockMode>(queue_.front().kind);
      if (!compatible(mode)) break;
      take(mode);
      granted.push_back(std::move(queue_.front()));
      queue_.pop_front();
      if (mode == LockMode::exclusive) break;
    }
  }

  template <class Core, class Queue, class Handler>
  friend void enqueue_cancellable(const std::shared_ptr<Core>&, Queue&, std::uint64_t, int,
                                  Handler);

  void cancel(std::uint64_t id) {
    std::vector<Waiter> granted;
    std::optional<Waiter> cancelled;
    {
      std::lock_guard lock(mutex_);
      cancelled = take_waiter(queue_, id);
      // A cancellation can free others without a release: while one reader holds the lock,
      // removing an exclusive waiter from the front admits the shared one behind it.
      if (cancelled) grant_front(granted);
    }
    if (cancelled) complete_aborted(*cancelled);
    for (auto& waiter : granted) complete_granted(waiter);
  }

  mutable std::mutex mutex_;
  std::deque<Waiter> queue_;
  std::size_t readers_ = 0;
  bool writer_ = false;
  std::uint64_t next_id_ = 1;
};

}  // namespace tavelo::async::detail

/*
 * Holds one shared value with a version counter, so that any number of receivers can wait for it
 * to change. A send replaces the value, raises the version and wakes the whole queue; receivers
 * then read the core again, so a slow one skips intermediate values. Each receiver keeps the last
 * version it saw, and comparing that with the core's version tells a new value from a closed
 * channel. Sender and receivers share the core through shared_ptr, and one mutex guards its state.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "async/waiter.h"

namespace tavelo::async {

namespace detail {

template <class T>
class WatchCore : public std::enable_shared_from_this<WatchCore<T>> {
 public:
  explicit WatchCore(T initial) : value_(std::move(initial)) {}

  void send(T value) {
    // The queue is swapped out under the lock and completed after its release, so a handler that
    // calls back into this core never meets a mutex_ its own thread holds.
    std::vector<Waiter> woken;
    {
      std::lock_guard lock(mutex_);
      value_ = std::move(value);
      ++version_;
      woken.swap(waiters_);
    }
    for (auto& waiter : woken) complete_granted(waiter);
  }

  void close() {
    std::vector<Waiter> woken;
    {
      std::lock_guard lock(mutex_);
      // The version stays unchanged, which is how a woken receiver recognises the close.
      closed_ = true;
      woken.swap(waiters_);
    }
    for (auto& waiter : woken) complete_granted(waiter);
  }

  T get(std::uint64_t* version = nullptr) const {
    std::lock_guard lock(mutex_);
    if (version) *version = version_;
    return value_;
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  // Completes once the version differs from `seen` or the sender is gone.
  template <class Token>
  auto async_changed(std::uint64_t seen, Token&& token) {
    return net::async_initiate<Token, void(boost::system::error_code)>(
        [self = this->shared_from_this(), seen](auto handler) {
          std::unique_lock lock(self->mutex_);
          // Checked under the same lock that guards the enqueue, so no send or close can slip in
          // between and leave this waiter asleep.
          if (self->version_ != seen || self->closed_) {
            lock.unlock();
            complete(std::move(handler), {});
            return;
          }
          const std::uint64_t id = self->next_id_++;
          enqueue_cancellable(self, self->waiters_, id, 0, std::move(handler));
        },
        token);
  }

 private:
  template <class Core, class Queue, class Handler>
  friend void enqueue_cancellable(const std::shared_ptr<Core>&, Queue&, std::uint64_t, int,
                                  Handler);

  void cancel(std::uint64_t id) {
    std::optional<Waiter> cancelled;
    {
      std::lock_guard lock(mutex_);
      // A waiter already swapped out by send() or close() is no longer in the queue, so it is not
      // completed a second time here.
      cancelled = take_waiter(waiters_, id);
    }
    if (cancelled) complete_aborted(*cancelled);
  }

  mutable std::mutex mutex_;
  T value_;
  std::uint64_t version_ = 0;
  bool closed_ = false;
  std::vector<Waiter> waiters_;
  std::uint64_t next_id_ = 1;
};

}  // namespace detail

template <class T>
class WatchReceiver;

// Sending side of a watch channel: the latest value wins. Dropping it closes the channel.
template <class T>
class WatchSender {
 public:
  explicit WatchSender(std::shared_ptr<detail::WatchCore<T>> core) : core_(std::move(core)) {}
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&&) noexcept = default;
  ~WatchSender() {
    if (core_) core_->close();
  }

  void send(T value) { core_->send(std::move(value)); }
  [[nodiscard]] WatchReceiver<T> subscribe() const { return WatchReceiver<T>(core_); }

 private:
  std::shared_ptr<detail::WatchCore<T>> core_;
};

// Receiving side: reads the current value and waits for a newer one.
template <class T>
class WatchReceiver {
 public:
  explicit WatchReceiver(std::shared_ptr<detail::WatchCore<T>> core) : core_(std::move(core)) {
    // The value present at subscription counts as seen; the first changed() waits for a later
    // send.
    core_->get(&seen_);
  }

  [[nodiscard]] T borrow() const { return core_->get(); }

  // True when a value newer than the last one seen arrived; false when the sender is gone.
  Task<bool> changed() {
    co_await core_->async_changed(seen_, net::use_awaitable);
    std::uint64_t version = 0;
    core_->get(&version);
    // With seen_ at 3, a send followed by a close gives version 4: this call returns true, the
    // next one false.
    if (version == seen_) co_return false;
    seen_ = version;
    co_return true;
  }

  // Waits until the value equals `wanted`; false when the sender is gone first.
  Task<bool> wait_for(T wanted) {
    for (;;) {
      std::uint64_t version = 0;
      if (core_->get(&version) == wanted) co_return true;
      // Waiting from the version just compared means a send after that read ends changed() at
      // once.
      seen_ = version;
      if (!co_await changed()) co_return core_->get() == wanted;
    }
  }

 private:
  std::shared_ptr<detail::WatchCore<T>> core_;
  std::uint64_t seen_ = 0;
};

template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial) {
  auto core = std::make_shared<detail::WatchCore<T>>(std::move(initial));
  // Built first, because the next line moves core away.
  WatchReceiver<T> receiver(core);
  return {WatchSender<T>(std::move(core)), std::move(receiver)};
}

}  // namespace tavelo::async

#pragma once

#include <algorithm>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "async/net.h"

namespace tavelo::async::detail {

using WaitHandler = net::any_completion_handler<void(boost::system::error_code)>;

// A queued waiter: completed exactly once, on its own executor, never inline.
struct Waiter {
  Waiter() = default;
  Waiter(std::uint64_t waiter_id, int waiter_kind, WaitHandler waiter_handler, Executor ex)
      : id(waiter_id),
        kind(waiter_kind),
        handler(std::move(waiter_handler)),
        executor(std::move(ex)) {}
  Waiter(Waiter&&) noexcept = default;
  // Boost 1.81's any_completion_handler move-assignment recurses; go through its move
  // constructor and swap instead (containers move-assign when they erase).
  Waiter& operator=(Waiter&& other) noexcept {
    id = other.id;
    kind = other.kind;
    WaitHandler taken(std::move(other.handler));
    handler.swap(taken);
    executor = std::move(other.executor);
    return *this;
  }

  std::uint64_t id = 0;
  int kind = 0;
  WaitHandler handler;
  Executor executor;
};

// The executor the waiting task resumes on.
template <class Handler>
Executor executor_of(const Handler& handler) {
  return net::get_associated_executor(handler, Executor(net::system_executor()));
}

inline void complete(Executor executor, WaitHandler handler, boost::system::error_code ec) {
  net::post(executor, [h = std::move(handler), ec]() mutable { std::move(h)(ec); });
}

template <class Handler>
void complete(Handler handler, boost::system::error_code ec) {
  auto executor = executor_of(handler);
  complete(std::move(executor), WaitHandler(std::move(handler)), ec);
}

template <class Handler>
Waiter make_waiter(std::uint64_t id, int kind, Handler handler) {
  auto executor = executor_of(handler);
  return Waiter(id, kind, WaitHandler(std::move(handler)), std::move(executor));
}

inline void complete_granted(Waiter& waiter) {
  complete(std::move(waiter.executor), std::move(waiter.handler), {});
}

inline void complete_aborted(Waiter& waiter) {
  complete(std::move(waiter.executor), std::move(waiter.handler), net::error::operation_aborted);
}

// Routes a cancellation of the waiting operation to `on_cancel`. Install it on the type-erased
// handler: erasing a handler takes over its slot. The callback must be idempotent: it may
// arrive after the waiter was already granted.
template <class OnCancel>
void on_cancellation(WaitHandler& handler, OnCancel on_cancel) {
  auto slot = net::get_associated_cancellation_slot(handler);
  if (slot.is_connected()) {
    slot.assign([on_cancel = std::move(on_cancel)](net::cancellation_type type) mutable {
      if (type != net::cancellation_type::none) on_cancel();
    });
  }
}

// Takes the waiter with `id` out of `queue`; nothing when it was already granted.
template <class Queue>
std::optional<Waiter> take_waiter(Queue& queue, std::uint64_t id) {
  auto it = std::find_if(queue.begin(), queue.end(),
                         [id](const Waiter& waiter) { return waiter.id == id; });
  if (it == queue.end()) return std::nullopt;
  std::optional<Waiter> taken(std::move(*it));
  queue.erase(it);
  return taken;
}

// Queues a waiter whose cancellation reaches `core->cancel(id)` while the core still lives.
// Called with the core's own lock held.
template <class Core, class Queue, class Handler>
void enqueue_cancellable(const std::shared_ptr<Core>& core, Queue& queue, std::uint64_t id,
                         int kind, Handler handler) {
  auto waiter = make_waiter(id, kind, std::move(handler));
  on_cancellation(waiter.handler, [weak = std::weak_ptr(core), id] {
    if (auto alive = weak.lock()) alive->cancel(id);
  });
  queue.push_back(std::move(waiter));
}

}  // namespace tavelo::async::detail

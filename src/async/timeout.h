#pragma once

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <optional>
#include <type_traits>
#include <variant>

#include "async/net.h"

namespace tavelo::async {

// Runs `operation` until it ends or `limit` passes; on time-out the operation is cancelled and
// waited for, and the result is empty. Cancellation of the caller reaches the operation.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> operation, std::chrono::steady_clock::duration limit) {
  using namespace net::experimental::awaitable_operators;
  net::steady_timer timer(co_await net::this_coro::executor, limit);
  auto outcome = co_await (std::move(operation) || timer.async_wait(net::use_awaitable));
  if (outcome.index() == 0) co_return std::optional<T>(std::move(std::get<0>(outcome)));
  co_return std::nullopt;
}

// The same for an operation without a value: true when it ended in time.
inline Task<bool> with_timeout(Task<void> operation, std::chrono::steady_clock::duration limit) {
  using namespace net::experimental::awaitable_operators;
  net::steady_timer timer(co_await net::this_coro::executor, limit);
  auto outcome = co_await (std::move(operation) || timer.async_wait(net::use_awaitable));
  co_return outcome.index() == 0;
}

// Suspends the calling task for `duration`.
inline Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
  net::steady_timer timer(co_await net::this_coro::executor, duration);
  co_await timer.async_wait(net::use_awaitable);
}

}  // namespace tavelo::async

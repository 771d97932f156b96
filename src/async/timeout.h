#pragma once

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

#include "async/net.h"

namespace tavelo::async {

namespace detail {

// The operation with its failure kept aside: the race below ends on the first success only,
// so a failure handed through would leave it waiting for the whole limit.
template <class T>
Task<std::optional<T>> keep_failure(Task<T> operation, std::exception_ptr& failure) {
  try {
    co_return std::optional<T>(co_await std::move(operation));
  } catch (...) {
    failure = std::current_exception();
  }
  co_return std::nullopt;
}

inline Task<void> keep_failure(Task<void> operation, std::exception_ptr& failure) {
  try {
    co_await std::move(operation);
  } catch (...) {
    failure = std::current_exception();
  }
}

}  // namespace detail

// Runs `operation` until it ends or `limit` passes; on time-out the operation is cancelled and
// waited for, and the result is empty. An error of the operation reaches the caller as soon as
// it happens. Cancellation of the caller reaches the operation.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> operation, std::chrono::steady_clock::duration limit) {
  using namespace net::experimental::awaitable_operators;
  net::steady_timer timer(co_await net::this_coro::executor, limit);
  std::exception_ptr failure;
  auto outcome = co_await (detail::keep_failure(std::move(operation), failure) ||
                           timer.async_wait(net::use_awaitable));
  if (outcome.index() != 0) co_return std::nullopt;  // its failure is the cancellation
  if (failure) std::rethrow_exception(failure);
  co_return std::move(std::get<0>(outcome));
}

// The same for an operation without a value: true when it ended in time.
inline Task<bool> with_timeout(Task<void> operation, std::chrono::steady_clock::duration limit) {
  using namespace net::experimental::awaitable_operators;
  net::steady_timer timer(co_await net::this_coro::executor, limit);
  std::exception_ptr failure;
  auto outcome = co_await (detail::keep_failure(std::move(operation), failure) ||
                           timer.async_wait(net::use_awaitable));
  if (outcome.index() != 0) co_return false;
  if (failure) std::rethrow_exception(failure);
  co_return true;
}

// Suspends the calling task for `duration`.
inline Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
  net::steady_timer timer(co_await net::this_coro::executor, duration);
  co_await timer.async_wait(net::use_awaitable);
}

}  // namespace tavelo::async

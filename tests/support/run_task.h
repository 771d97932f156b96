/*
 * Lets a plain blocking test call coroutine code: the task is spawned on the runtime's executor
 * while the caller waits on a future. The wait holds the calling thread, so call it from outside
 * the runtime's own threads.
 */
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>

#include "async/net.h"
#include "async/runtime.h"

namespace tavelo::testing {

// Runs a task on the runtime and blocks the test thread for its result. T need not be
// default-constructible.
template <class T>
T run_task(async::Runtime& runtime, async::Task<T> task,
           std::chrono::seconds limit = std::chrono::seconds(20)) {
  std::promise<T> promise;
  auto future = promise.get_future();
  auto body = [](async::Task<T> inner, std::promise<T>& out) -> async::Task<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(inner);
      out.set_value();
    } else {
      out.set_value(co_await std::move(inner));
    }
  };
  async::net::co_spawn(runtime.executor(), body(std::move(task), promise),
                       [&promise](std::exception_ptr e) {
                         // A task that throws never gets as far as set_value; its exception is
                         // stored here instead, and future.get() rethrows it to the test.
                         if (e) promise.set_exception(e);
                       });
  if (future.wait_for(limit) != std::future_status::ready) {
    throw std::runtime_error("task did not finish in time");
  }
  return future.get();
}

}  // namespace tavelo::testing

#pragma once

#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <future>
#include <stdexcept>

#include "async/net.h"
#include "async/runtime.h"

namespace tavelo::testing {

// Runs a task on the runtime and blocks the test thread for its result.
template <class T>
T run_task(async::Runtime& runtime, async::Task<T> task,
           std::chrono::seconds limit = std::chrono::seconds(20)) {
  std::promise<T> promise;
  auto future = promise.get_future();
  if constexpr (std::is_void_v<T>) {
    async::net::co_spawn(runtime.executor(), std::move(task), [&promise](std::exception_ptr e) {
      if (e) {
        promise.set_exception(e);
      } else {
        promise.set_value();
      }
    });
  } else {
    async::net::co_spawn(runtime.executor(), std::move(task),
                         [&promise](std::exception_ptr e, T value) {
                           if (e) {
                             promise.set_exception(e);
                           } else {
                             promise.set_value(std::move(value));
                           }
                         });
  }
  if (future.wait_for(limit) != std::future_status::ready) {
    throw std::runtime_error("task did not finish in time");
  }
  return future.get();
}

}  // namespace tavelo::testing

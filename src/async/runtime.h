#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "async/net.h"
#include "async/task_group.h"

namespace tavelo::async {

namespace detail {

// What blocking work produced; empty for void work.
template <class R>
struct Outcome {
  std::optional<R> value;
};
template <>
struct Outcome<void> {};

// Runs the work on the pool, then completes the waiting task on the task's own executor. A
// named initiation rather than a lambda inside the coroutine: g++ 12 mishandles captures of
// lambdas made in coroutine frames.
template <class F>
struct PostBlocking {
  net::thread_pool::executor_type pool;

  template <class Handler>
  void operator()(Handler handler, std::shared_ptr<F> work) const {
    auto resume_on = net::get_associated_executor(handler);
    net::post(pool, [handler = std::move(handler), work = std::move(work), resume_on]() mutable {
      using R = std::invoke_result_t<F&>;
      Outcome<R> outcome;
      std::exception_ptr error;
      try {
        if constexpr (std::is_void_v<R>) {
          (*work)();
        } else {
          outcome.value.emplace((*work)());
        }
      } catch (...) {
        error = std::current_exception();
      }
      net::post(resume_on,
                [handler = std::move(handler), error, outcome = std::move(outcome)]() mutable {
                  std::move(handler)(error, std::move(outcome));
                });
    });
  }
};

}  // namespace detail

struct RuntimeOptions {
  std::size_t worker_threads = 4;
  std::size_t blocking_threads = 4;
};

// The multi-threaded task runtime plus a separate pool for blocking work (keychain, hashing,
// file reads), so blocking calls never hold up the task workers.
class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Any thread.
  [[nodiscard]] Executor executor() { return io_.get_executor(); }

  // Any thread. The task runs on its own strand; a failure is counted by the group.
  void spawn(Task<void> task) { tasks_.spawn(executor(), std::move(task)); }

  [[nodiscard]] TaskGroup& tasks() { return tasks_; }

  // Any thread. The blocking pool, for layers that hand work to it themselves.
  [[nodiscard]] Executor blocking_executor() { return blocking_.get_executor(); }

  // From a task: runs `work` on the blocking pool and resumes the task on its own executor.
  // An exception thrown by `work` reaches the task.
  template <class F>
  Task<std::invoke_result_t<F&>> run_blocking(F work) {
    using R = std::invoke_result_t<F&>;
    auto outcome = co_await net::async_initiate<decltype(net::use_awaitable),
                                                void(std::exception_ptr, detail::Outcome<R>)>(
        detail::PostBlocking<F>{blocking_.get_executor()}, net::use_awaitable,
        std::make_shared<F>(std::move(work)));
    if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
  }

  // Any thread but a runtime worker: cancel every task and give them `grace` to end; wait at
  // most `blocking_bound` for the blocking work under way and give the tasks it resumes
  // `grace` again; then stop.
  void shutdown(std::chrono::steady_clock::duration grace = std::chrono::seconds(2),
                std::chrono::steady_clock::duration blocking_bound = std::chrono::seconds(3));
  // After `shutdown`: blocking work outlived its bound and may still resume into the runtime
  // and into what its tasks refer to, so the owner keeps them (and this) until the process
  // ends instead of destroying them.
  [[nodiscard]] bool left_blocking_work() const { return blocking_work_left_; }

 private:
  net::io_context io_;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work_;
  net::thread_pool blocking_;
  TaskGroup tasks_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
  bool blocking_work_left_ = false;
};

}  // namespace tavelo::async

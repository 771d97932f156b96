#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "async/net.h"
#include "async/task_group.h"

namespace tavelo::async {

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
  template <class F>
  Task<std::invoke_result_t<F>> run_blocking(F work) {
    using R = std::invoke_result_t<F>;
    co_return co_await net::co_spawn(
        blocking_.get_executor(),
        [work = std::move(work)]() mutable -> Task<R> { co_return work(); }, net::use_awaitable);
  }

  // Any thread but a runtime worker: cancel every task, give them `grace` to end, then stop.
  void shutdown(std::chrono::steady_clock::duration grace = std::chrono::seconds(2));

 private:
  net::io_context io_;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work_;
  net::thread_pool blocking_;
  TaskGroup tasks_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

}  // namespace tavelo::async

#include "async/runtime.h"

namespace tavelo::async {

Runtime::Runtime(RuntimeOptions options)
    : io_(static_cast<int>(options.worker_threads)),
      work_(net::make_work_guard(io_)),
      blocking_(options.blocking_threads) {
  workers_.reserve(options.worker_threads);
  for (std::size_t i = 0; i < options.worker_threads; ++i) {
    workers_.emplace_back([this] { io_.run(); });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown(std::chrono::steady_clock::duration grace) {
  if (stopped_) return;
  stopped_ = true;
  tasks_.cancel_all();
  tasks_.wait_idle_for(grace);
  // Work on the blocking pool cannot be cancelled (an unlock prompt, a large file flushed):
  // what has begun is waited for while the workers still run, so the tasks it resumes end at
  // their next awaited step, answering while everything they answer to exists, rather than
  // waiting in a stopped io_context until the runtime goes. Work not begun yet is dropped.
  blocking_.stop();
  blocking_.join();
  tasks_.wait_idle_for(grace);
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) worker.join();
}

}  // namespace tavelo::async

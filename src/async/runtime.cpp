#include "async/runtime.h"

#include <pthread.h>

#include <future>
#include <latch>
#include <memory>

namespace tavelo::async {

namespace {

// Names the calling thread, so a profile of the process tells the runtime's threads apart
// from the main thread and each other (at most 15 characters).
void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

Runtime::Runtime(RuntimeOptions options)
    : io_(static_cast<int>(options.worker_threads)),
      work_(net::make_work_guard(io_)),
      blocking_(options.blocking_threads) {
  workers_.reserve(options.worker_threads);
  for (std::size_t i = 0; i < options.worker_threads; ++i) {
    workers_.emplace_back([this] {
      name_thread("tavelo-worker");
      io_.run();
    });
  }
  // The pool starts its own threads: one job each, all held until every thread has one.
  if (options.blocking_threads > 0) {
    // Shared: a thread may still be inside the latch when the constructor moves on.
    auto named =
        std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(options.blocking_threads));
    for (std::size_t i = 0; i < options.blocking_threads; ++i) {
      net::post(blocking_, [named] {
        name_thread("tavelo-blocking");
        named->arrive_and_wait();
      });
    }
    named->wait();
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown(std::chrono::steady_clock::duration grace,
                       std::chrono::steady_clock::duration blocking_bound) {
  if (stopped_) return;
  stopped_ = true;
  tasks_.cancel_all();
  tasks_.wait_idle_for(grace);
  // Work on the blocking pool cannot be cancelled (an unlock prompt, a large file flushed):
  // what has begun is waited for while the workers still run, so the tasks it resumes end at
  // their next awaited step, answering while everything they answer to exists, rather than
  // waiting in a stopped io_context until the runtime goes. Work not begun yet is dropped.
  // The wait is bounded: an unlock prompt nobody answers must not hold up the quit.
  blocking_.stop();
  auto joined = std::make_shared<std::promise<void>>();
  auto done = joined->get_future();
  std::thread joiner([this, joined] {
    blocking_.join();
    joined->set_value();
  });
  if (done.wait_for(blocking_bound) == std::future_status::ready) {
    joiner.join();
    tasks_.wait_idle_for(grace);
  } else {
    joiner.detach();
    blocking_work_left_ = true;
  }
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) worker.join();
}

}  // namespace tavelo::async

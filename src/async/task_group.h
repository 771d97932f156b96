#pragma once

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "async/net.h"

namespace tavelo::async {

// Tasks started together that can be cancelled and waited for as a group. A task that ends
// with an exception is counted, never silently dropped.
class TaskGroup {
 public:
  void spawn(const Executor& executor, Task<void> task);

  // Asks every running task to stop; each notices at its next awaited step.
  void cancel_all();

  // Blocks the calling thread (never a runtime worker) until no task runs or `limit` passes.
  bool wait_idle_for(std::chrono::steady_clock::duration limit);

  [[nodiscard]] std::size_t running() const;
  [[nodiscard]] std::size_t failures() const;
  [[nodiscard]] std::string last_failure() const;

 private:
  // Each task runs on its own strand, so its cancellation signal is only touched there.
  struct Entry {
    explicit Entry(Executor strand_executor) : strand(std::move(strand_executor)) {}
    Executor strand;
    net::cancellation_signal signal;
  };

  void finished(const std::shared_ptr<Entry>& entry, std::exception_ptr error);

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::list<std::shared_ptr<Entry>> tasks_;
  std::size_t failures_ = 0;
  std::string last_failure_;
};

}  // namespace tavelo::async

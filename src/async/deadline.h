#pragma once

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <memory>
#include <utility>

#include "async/net.h"

namespace tavelo::async {

// Cancels one spawned task when its due time passes. The due time may move while the task
// runs; one timer serves every move, re-armed only when it fires before the current due time,
// so a task that races each step against a timer of its own pays for none of that. Spawn the
// task with its completion handler bound to `slot()`.
//
// Only on the task's strand, which must also be the executor given here.
class Deadline : public std::enable_shared_from_this<Deadline> {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(Executor strand) : timer_(std::move(strand)) {}

  [[nodiscard]] net::cancellation_slot slot() { return signal_.slot(); }

  // The task is cancelled once `due` has passed, unless it is moved again or the task ends.
  void expires_at(Clock::time_point due) {
    due_ = due;
    if (!armed_ || due < timer_.expiry()) arm();
  }

  // The task has ended: nothing is cancelled any more.
  void finish() {
    finished_ = true;
    timer_.cancel();
  }

 private:
  void arm() {
    armed_ = true;
    timer_.expires_at(due_);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
      if (!error) self->fired();
    });
  }

  void fired() {
    if (finished_) return;
    if (Clock::now() < due_) {
      arm();
      return;
    }
    finished_ = true;
    signal_.emit(net::cancellation_type::terminal);
  }

  net::steady_timer timer_;
  net::cancellation_signal signal_;
  Clock::time_point due_{};
  bool armed_ = false;
  bool finished_ = false;
};

}  // namespace tavelo::async

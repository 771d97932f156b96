/*
 * Tracks spawned tasks in a list guarded by mutex_, from before each starts until its completion
 * handler calls finished. That handler records failures, removes the entry and wakes wait_idle_for
 * once the list is empty. Handlers keep a plain pointer to the group, so it must outlive its
 * tasks.
 */
#include "async/task_group.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>

namespace tavelo::async {

void TaskGroup::spawn(const Executor& executor, Task<void> task) {
  auto entry = std::make_shared<Entry>(net::make_strand(executor));
  {
    std::lock_guard lock(mutex_);
    // Listed before the start: a task that ended first would find nothing to remove, and its entry
    // would then keep the group from ever becoming idle.
    tasks_.push_back(entry);
  }
  net::co_spawn(
      entry->strand, std::move(task),
      net::bind_cancellation_slot(entry->signal.slot(), [this, entry](std::exception_ptr error) {
        finished(entry, error);
      }));
}

void TaskGroup::cancel_all() {
  std::list<std::shared_ptr<Entry>> running;
  {
    std::lock_guard lock(mutex_);
    // Copied so that signals are sent without mutex_, which finished also takes; the copies keep
    // entries alive meanwhile.
    running = tasks_;
  }
  for (auto& entry : running) {
    net::dispatch(entry->strand, [entry] { entry->signal.emit(net::cancellation_type::all); });
  }
}

bool TaskGroup::wait_idle_for(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return tasks_.empty(); });
}

std::size_t TaskGroup::running() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

std::size_t TaskGroup::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

std::string TaskGroup::last_failure() const {
  std::lock_guard lock(mutex_);
  return last_failure_;
}

void TaskGroup::finished(const std::shared_ptr<Entry>& entry, std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
      // Ending by cancellation is the expected result of cancel_all, so it does not count as a
      // failure.
      if (e.code() != net::error::operation_aborted) {
        ++failures_;
        last_failure_ = e.what();
      }
    } catch (const std::exception& e) {
      ++failures_;
      last_failure_ = e.what();
    } catch (...) {
      ++failures_;
      last_failure_ = "unknown exception";
    }
  }
  tasks_.remove(entry);
  if (tasks_.empty()) idle_.notify_all();
}

}  // namespace tavelo::async

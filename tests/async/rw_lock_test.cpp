/*
 * Checks the shared/exclusive async lock: readers share, a writer is alone, and waiters are served
 * in queue order so that a queued writer holds back later readers. The tests hold one side through
 * try_lock, queue the other side in spawned tasks, and use until_queued to fix the arrival order
 * before letting go. Resetting the optional guard is what releases a hold.
 */
#include "async/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "async/timeout.h"
#include "support/run_task.h"

namespace tavelo::async {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

// Polls every millisecond until at least n waiters are queued; it has no limit of its own.
Task<void> until_queued(AsyncRwLock& lock, std::size_t n) {
  while (lock.queued() < n) co_await sleep_for(1ms);
}

TEST(AsyncRwLock, SharedHoldersRunTogetherExclusiveAlone) {
  AsyncRwLock lock;
  auto first = lock.try_lock_shared();
  auto second = lock.try_lock_shared();
  EXPECT_TRUE(first && second);
  // One remaining reader would be enough to refuse the writer, so both are reset before the next
  // attempt.
  EXPECT_FALSE(lock.try_lock_exclusive());
  first.reset();
  second.reset();
  auto writer = lock.try_lock_exclusive();
  EXPECT_TRUE(writer);
  EXPECT_FALSE(lock.try_lock_shared());
}

TEST(AsyncRwLock, SharedWaiterQueuedBehindExclusiveWaits) {
  Runtime runtime;
  AsyncRwLock lock;
  auto reader = lock.try_lock_shared();
  ASSERT_TRUE(reader);
  // Each task takes the next number once it has the lock, so 0 then 1 proves writer before reader;
  // -1 means the task has not got in yet.
  std::atomic<int> step{0};
  std::atomic<int> writer_step{-1};
  std::atomic<int> late_reader_step{-1};
  auto writer = [&]() -> Task<void> {
    auto guard = co_await lock.lock_exclusive();
    writer_step = step++;
    co_await sleep_for(20ms);
  };
  auto late_reader = [&]() -> Task<void> {
    auto guard = co_await lock.lock_shared();
    late_reader_step = step++;
  };
  runtime.spawn(writer());
  run_task(runtime, until_queued(lock, 1));
  // A new reader may not overtake the queued writer, even though a reader holds the lock.
  EXPECT_FALSE(lock.try_lock_shared());
  runtime.spawn(late_reader());
  run_task(runtime, until_queued(lock, 2));
  // Gives a wrongly admitted reader time to record its step before the check that it is still -1.
  run_task(runtime, sleep_for(20ms));
  EXPECT_EQ(late_reader_step.load(), -1);
  reader.reset();
  ASSERT_TRUE(runtime.tasks().wait_idle_for(5s));
  EXPECT_EQ(writer_step.load(), 0);
  EXPECT_EQ(late_reader_step.load(), 1);
}

TEST(AsyncRwLock, CancelledExclusiveWaiterLetsSharedWaitersBehindItIn) {
  Runtime runtime;
  AsyncRwLock lock;
  auto reader = lock.try_lock_shared();
  ASSERT_TRUE(reader);
  std::atomic<bool> late_reader_in{false};
  auto impatient_writer = [&]() -> Task<void> {
    // The reader is never released during these 50 ms, so the exclusive wait can only end by
    // timing out.
    auto outcome = co_await with_timeout(lock.lock_exclusive(), 50ms);
    EXPECT_FALSE(outcome.has_value());
  };
  auto late_reader = [&]() -> Task<void> {
    auto guard = co_await lock.lock_shared();
    late_reader_in = true;
  };
  runtime.spawn(impatient_writer());
  run_task(runtime, until_queued(lock, 1));
  runtime.spawn(late_reader());
  // The reader still holds its side; once the writer gives up, the late reader joins it.
  ASSERT_TRUE(runtime.tasks().wait_idle_for(5s));
  // The first reader still holds the lock here, so the late one got in by sharing, not by a
  // release.
  EXPECT_TRUE(late_reader_in);
  reader.reset();
  EXPECT_TRUE(lock.try_lock_exclusive());
}

TEST(AsyncRwLock, ExclusiveWaitsForEveryRunningSharedHolder) {
  Runtime runtime({.worker_threads = 4});
  AsyncRwLock gate;
  std::atomic<int> running{0};
  std::atomic<bool> overlap{false};
  auto request = [&]() -> Task<void> {
    for (int i = 0; i < 50; ++i) {
      auto shared = co_await gate.lock_shared();
      // Raised after the lock is taken and lowered before the guard goes, so a non-zero count seen
      // by the exclusive holder means a real overlap.
      ++running;
      co_await sleep_for(std::chrono::microseconds(200));
      --running;
    }
  };
  auto revoke = [&]() -> Task<void> {
    for (int i = 0; i < 20; ++i) {
      auto exclusive = co_await gate.lock_exclusive();
      if (running.load() != 0) overlap = true;
      co_await sleep_for(std::chrono::microseconds(100));
      // The second look catches a reader admitted while the exclusive hold was already running.
      if (running.load() != 0) overlap = true;
    }
  };
  for (int i = 0; i < 6; ++i) runtime.spawn(request());
  runtime.spawn(revoke());
  ASSERT_TRUE(runtime.tasks().wait_idle_for(20s));
  EXPECT_FALSE(overlap);
  EXPECT_EQ(runtime.tasks().failures(), 0u) << runtime.tasks().last_failure();
}

}  // namespace
}  // namespace tavelo::async

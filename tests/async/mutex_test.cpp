/*
 * Exercises the queueing async lock and its value-guarding variant on a real runtime: exclusion
 * under contention, arrival order, and waiters that are cancelled while queued. The ordering tests
 * first take the lock with try_lock, then spawn waiters one at a time and let until_queued confirm
 * each has joined the queue before the lock is released. The cancellation tests end by taking the
 * lock again, which fails if an abandoned wait kept it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <chrono>
#include <vector>

#include "async/async_mutex.h"
#include "async/timeout.h"
#include "async/watch.h"
#include "support/run_task.h"

namespace tavelo::async {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

// Waits until `n` waiters are queued behind the lock, so order is known before releasing.
template <class Lock>
Task<void> until_queued(Lock& lock, std::size_t n) {
  while (lock.queued() < n) co_await sleep_for(1ms);
}

TEST(AsyncMutex, ExcludesConcurrentHoldersUnderContention) {
  Runtime runtime({.worker_threads = 4});
  Mutex<int> counter(0);
  std::atomic<int> inside{0};
  std::atomic<int> max_inside{0};
  auto worker = [&]() -> Task<void> {
    for (int i = 0; i < 300; ++i) {
      auto value = co_await counter.lock();
      const int now = ++inside;
      int seen = max_inside.load();
      // Raises max_inside to now; a failed exchange reloads seen, so the loop ends once another
      // worker has stored an equal or higher count.
      while (now > seen && !max_inside.compare_exchange_weak(seen, now)) {
      }
      // The value is read before the suspension and written after it, so a second holder in
      // between would lose an increment and the final sum would fall short.
      const int before = *value;
      co_await net::post(co_await net::this_coro::executor, net::use_awaitable);
      *value = before + 1;
      --inside;
    }
  };
  auto all_workers = [&]() -> Task<void> {
    using namespace net::experimental::awaitable_operators;
    co_await (worker() && worker() && worker() && worker() && worker() && worker());
  };
  run_task(runtime, all_workers());
  EXPECT_EQ(max_inside.load(), 1);
  auto value = counter.try_lock();
  ASSERT_TRUE(value.has_value());
  // Six workers times 300 rounds gives 1800.
  EXPECT_EQ(**value, 1800);
}

TEST(AsyncMutex, GrantsWaitersInArrivalOrder) {
  Runtime runtime;
  AsyncMutex mutex;
  std::vector<int> order;
  std::mutex order_mutex;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held);
  auto waiter = [&](int id) -> Task<void> {
    auto guard = co_await mutex.lock();
    std::lock_guard lock(order_mutex);
    order.push_back(id);
  };
  for (int id = 0; id < 5; ++id) {
    runtime.spawn(waiter(id));
    // Without this wait two spawned waiters could reach the queue in either order, and the
    // expected sequence would mean nothing.
    run_task(runtime, until_queued(mutex, static_cast<std::size_t>(id + 1)));
  }
  held->unlock();
  ASSERT_TRUE(runtime.tasks().wait_idle_for(5s));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(AsyncMutex, CancelledWaiterLeavesNoLockAndWakesTheNext) {
  Runtime runtime;
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held);
  auto [give_up, give_up_signal] = make_watch(false);
  std::atomic<bool> first_gave_up{false};
  std::atomic<bool> second_got_it{false};
  // The first waiter gives up once the second is queued behind it; the second must still get
  // the lock.
  auto impatient = [&, signal = give_up_signal]() mutable -> Task<void> {
    using namespace net::experimental::awaitable_operators;
    // Index 1 means the signal won; the losing lock() is then cancelled while still queued.
    auto outcome = co_await (mutex.lock() || signal.wait_for(true));
    first_gave_up = outcome.index() == 1;
  };
  auto patient = [&]() -> Task<void> {
    auto guard = co_await mutex.lock();
    second_got_it = true;
  };
  runtime.spawn(impatient());
  run_task(runtime, until_queued(mutex, 1));
  runtime.spawn(patient());
  run_task(runtime, until_queued(mutex, 2));
  give_up.send(true);
  auto first_left = [&]() -> Task<void> {
    while (!first_gave_up) co_await sleep_for(1ms);
  };
  // The queue length is read only after the first waiter has reported leaving; the one left is the
  // patient waiter.
  run_task(runtime, first_left());
  EXPECT_EQ(mutex.queued(), 1u) << "the cancelled waiter must have left the queue";
  held->unlock();
  ASSERT_TRUE(runtime.tasks().wait_idle_for(5s));
  EXPECT_TRUE(second_got_it);
  EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(AsyncMutex, CancellationRacingReleaseNeverLeaksTheLock) {
  Runtime runtime({.worker_threads = 4});
  AsyncMutex mutex;
  auto racer = [&](int i) -> Task<void> {
    for (int n = 0; n < 200; ++n) {
      // Limits run from 0 µs (i = 0) to 49 µs (i = 7), so that expiry can fall close to a grant.
      auto outcome = co_await with_timeout(mutex.lock(), std::chrono::microseconds(i * 7 % 50));
      // A winner keeps the lock across one reschedule; the guard inside outcome releases it at the
      // end of the round.
      if (outcome) co_await net::post(co_await net::this_coro::executor, net::use_awaitable);
    }
  };
  for (int i = 0; i < 8; ++i) runtime.spawn(racer(i));
  ASSERT_TRUE(runtime.tasks().wait_idle_for(20s));
  EXPECT_EQ(runtime.tasks().failures(), 0u) << runtime.tasks().last_failure();
  EXPECT_TRUE(mutex.try_lock().has_value());
  EXPECT_EQ(mutex.queued(), 0u);
}

}  // namespace
}  // namespace tavelo::async

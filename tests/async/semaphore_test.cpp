/*
 * Checks that semaphore permits are owned objects: each comes back exactly once, whether its
 * holder resets it, releases it inside another task, or gives up waiting for it.
 */
#include "async/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "async/timeout.h"
#include "support/run_task.h"

namespace tavelo::async {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

TEST(Semaphore, TryAcquireNeverWaitsAndPermitsReturnOnDrop) {
  Semaphore semaphore(2);
  auto a = semaphore.try_acquire();
  auto b = semaphore.try_acquire();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(semaphore.try_acquire());
  a.reset();
  // One, not two: b still holds the other permit.
  EXPECT_EQ(semaphore.available(), 1u);
  // The temporary permit is dropped at the end of this statement.
  EXPECT_TRUE(semaphore.try_acquire());
}

TEST(Semaphore, PermitMovesIntoAnotherTaskAndIsReleasedWhenItEnds) {
  Runtime runtime;
  Semaphore semaphore(1);
  auto permit = semaphore.try_acquire();
  ASSERT_TRUE(permit);
  std::atomic<bool> release{false};
  // Taking the permit by value moves it into the coroutine's frame, so the task owns it across its
  // suspensions.
  auto holder = [&release](Permit owned) -> Task<void> {
    while (!release) co_await sleep_for(1ms);
    owned.release();
  };
  runtime.spawn(holder(std::move(*permit)));
  // Destroys only the moved-from shell, which must not hand back a permit the task now owns.
  permit.reset();
  EXPECT_FALSE(semaphore.try_acquire()) << "the moved permit is still held by the task";
  release = true;
  ASSERT_TRUE(runtime.tasks().wait_idle_for(5s));
  EXPECT_EQ(semaphore.available(), 1u);
}

TEST(Semaphore, CancelledWaiterTakesNoPermit) {
  Runtime runtime;
  Semaphore semaphore(1);
  auto held = semaphore.try_acquire();
  auto impatient = [&]() -> Task<bool> {
    auto outcome = co_await with_timeout(semaphore.acquire(), 20ms);
    co_return outcome.has_value();
  };
  EXPECT_FALSE(run_task(runtime, impatient()));
  held.reset();
  // Had the timed-out waiter stayed queued, the returned permit could have gone to it and none
  // would be available.
  EXPECT_EQ(semaphore.available(), 1u);
}

}  // namespace
}  // namespace tavelo::async

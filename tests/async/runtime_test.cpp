/*
 * Checks the runtime's handling of blocking work, shutdown and failing tasks. Values and
 * exceptions from run_blocking come back through co_await, while a spawned task has no awaiter, so
 * its exception is observed through the runtime's task counters instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "async/timeout.h"
#include "support/run_task.h"

namespace tavelo::async {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

TEST(Runtime, BlockingWorkRunsOffTheTaskWorkersAndReturnsItsValue) {
  Runtime runtime({.worker_threads = 2, .blocking_threads = 1});
  auto probe = [&runtime]() -> Task<bool> {
    // Taken before the co_await, because the task may resume on a different worker afterwards.
    const auto task_thread = std::this_thread::get_id();
    const auto work_thread =
        co_await runtime.run_blocking([] { return std::this_thread::get_id(); });
    co_return work_thread != task_thread;
  };
  EXPECT_TRUE(run_task(runtime, probe()));
}

TEST(Runtime, BlockingWorkExceptionReachesTheTask) {
  Runtime runtime;
  auto failing = [&runtime]() -> Task<int> {
    co_return co_await runtime.run_blocking([]() -> int { throw std::runtime_error("disk"); });
  };
  EXPECT_THROW(run_task(runtime, failing()), std::runtime_error);
}

TEST(Runtime, ShutdownCancelsWaitingTasks) {
  auto runtime = std::make_unique<Runtime>();
  runtime->spawn(sleep_for(1h));
  runtime->spawn(sleep_for(1h));
  EXPECT_EQ(runtime->tasks().running(), 2u);
  // The sleeps last an hour, so reaching zero within the 5 s limit shows they were cancelled and
  // not waited out.
  runtime->shutdown(5s);
  EXPECT_EQ(runtime->tasks().running(), 0u);
  // Cancellation by shutdown does not count as a task failure.
  EXPECT_EQ(runtime->tasks().failures(), 0u);
}

TEST(Runtime, FailedTaskIsRecorded) {
  Runtime runtime;
  auto failing = []() -> Task<void> {
    // Suspends first, so the exception is thrown after a resume and not during the task's initial
    // run.
    co_await sleep_for(1ms);
    throw std::runtime_error("boom");
  };
  runtime.spawn(failing());
  ASSERT_TRUE(runtime.tasks().wait_idle_for(5s));
  EXPECT_EQ(runtime.tasks().failures(), 1u);
  EXPECT_EQ(runtime.tasks().last_failure(), "boom");
}

}  // namespace
}  // namespace tavelo::async

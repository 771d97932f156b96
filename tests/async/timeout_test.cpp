/*
 * Checks the three outcomes of with_timeout: the operation ends in time, the limit passes first,
 * or the operation throws. An operation with a value yields an optional, and a void one yields a
 * bool, so each outcome is tried with both kinds.
 */
#include "async/timeout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "support/run_task.h"

namespace tavelo::async {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

// Supplies a known value after a chosen delay, so the same operation can fall on either side of a
// limit.
Task<int> answer_after(std::chrono::milliseconds delay) {
  co_await sleep_for(delay);
  co_return 42;
}

TEST(WithTimeout, ValueInTimeAndNothingWhenLate) {
  Runtime runtime;
  auto in_time = run_task(runtime, with_timeout(answer_after(1ms), 5s));
  ASSERT_TRUE(in_time.has_value());
  EXPECT_EQ(*in_time, 42);
  // The 10 s operation is far past the 20 ms limit, so the result is empty.
  EXPECT_FALSE(run_task(runtime, with_timeout(answer_after(10s), 20ms)).has_value());
}

TEST(WithTimeout, VoidOperationReportsWhetherItEnded) {
  Runtime runtime;
  EXPECT_TRUE(run_task(runtime, with_timeout(sleep_for(1ms), 5s)));
  EXPECT_FALSE(run_task(runtime, with_timeout(sleep_for(10s), 20ms)));
}

Task<int> fail_after(std::chrono::milliseconds delay) {
  co_await sleep_for(delay);
  throw std::runtime_error("operation failed");
}

// The void twin of fail_after, needed because with_timeout reports void operations through a
// different result type.
Task<void> fail_void_after(std::chrono::milliseconds delay) {
  co_await sleep_for(delay);
  throw std::runtime_error("operation failed");
}

// Runs the task and turns its exception into text; a task that ends normally gives "no error",
// which no expected message equals.
template <class T>
std::string error_of(Runtime& runtime, Task<T> task) {
  try {
    (void)run_task(runtime, std::move(task));
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// The limit is far beyond the test's own wait: the error must come when it happens.
TEST(WithTimeout, AnErrorOfTheOperationComesAtOnceNotAfterTheLimit) {
  Runtime runtime;
  EXPECT_EQ(error_of(runtime, with_timeout(fail_after(1ms), 1h)), "operation failed");
  EXPECT_EQ(error_of(runtime, with_timeout(fail_void_after(1ms), 1h)), "operation failed");
}

}  // namespace
}  // namespace tavelo::async

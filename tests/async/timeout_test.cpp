#include "async/timeout.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/run_task.h"

namespace tavelo::async {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

Task<int> answer_after(std::chrono::milliseconds delay) {
  co_await sleep_for(delay);
  co_return 42;
}

TEST(WithTimeout, ValueInTimeAndNothingWhenLate) {
  Runtime runtime;
  auto in_time = run_task(runtime, with_timeout(answer_after(1ms), 5s));
  ASSERT_TRUE(in_time.has_value());
  EXPECT_EQ(*in_time, 42);
  EXPECT_FALSE(run_task(runtime, with_timeout(answer_after(10s), 20ms)).has_value());
}

TEST(WithTimeout, VoidOperationReportsWhetherItEnded) {
  Runtime runtime;
  EXPECT_TRUE(run_task(runtime, with_timeout(sleep_for(1ms), 5s)));
  EXPECT_FALSE(run_task(runtime, with_timeout(sleep_for(10s), 20ms)));
}

}  // namespace
}  // namespace tavelo::async

/*
 * Runs jobs and file reads the way uploads use them, checking that an exception in a job comes
 * back as an ordinary error result and that the read limit applies to the bytes found, not to the
 * reported size.
 */
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

#include "async/runtime.h"
#include "support/run_task.h"
#include "uploads/blocking_job.h"
#include "uploads/open_file.h"

namespace tavelo::uploads {
namespace {

// The call operator throws before it can return an answer, so the error text must come from
// `failed`, given the exception's `what()`.
struct ThrowingJob {
  std::optional<Result<int>> operator()() const { throw std::bad_alloc(); }
  static std::optional<Result<int>> failed(const std::string& description) {
    return fail("Dateiprüfung wurde abgebrochen: " + description);
  }
};

TEST(FileJobs, AnExceptionInAJobIsAnsweredWithItsTextAndThePoolLivesOn) {
  // One blocking thread serves both passes, so the second answer shows that the pool still takes
  // jobs after a throw.
  async::Runtime runtime({.worker_threads = 1, .blocking_threads = 1});
  for (int i = 0; i < 2; ++i) {
    auto answer = tavelo::testing::run_task(runtime, on_blocking_pool(runtime, ThrowingJob{}));
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), "Dateiprüfung wurde abgebrochen: std::bad_alloc");
  }
}

// Files under /proc report a size of 0 and yet have content: a file that grew after its size
// was read.
TEST(FileJobs, AFileThatGrewAfterItsSizeWasReadIsReadWholeAndStillLimited) {
  auto read = read_regular_file("/proc/self/maps", 25'000'000);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read->too_large);
  EXPECT_GT(read->bytes.size(), 100u);
  EXPECT_EQ(read->bytes.back(), '\n');

  // Going over the limit is not an error: the result is ok, with `too_large` set and no partial
  // bytes.
  auto limited = read_regular_file("/proc/self/maps", 100);
  ASSERT_TRUE(limited.ok()) << limited.error();
  EXPECT_TRUE(limited->too_large);
  EXPECT_TRUE(limited->bytes.empty());
}

}  // namespace
}  // namespace tavelo::uploads

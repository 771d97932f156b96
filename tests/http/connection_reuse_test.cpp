#include "http/connection_reuse.h"

#include <gtest/gtest.h>

namespace tavelo::http {
namespace {

using std::chrono::seconds;
using Clock = ConnectionReuse::Clock;

TEST(ConnectionReuse, KeptConnectionsIdleUpToHalfAMinuteAreReusedWhileNothingHappened) {
  ConnectionReuse reuse;
  const Clock::time_point start{};
  EXPECT_EQ(reuse.allowed_idle(start, seconds(5)), ConnectionReuse::max_idle);
  EXPECT_EQ(reuse.allowed_idle(start + seconds(600), seconds(5)), ConnectionReuse::max_idle);
}

// Table: what a request may reuse this long after the system woke from a suspend (the
// steady clock stands still through it, the suspended time grows) or the network changed.
TEST(ConnectionReuse, NoConnectionKeptFromBeforeASuspendOrANetworkChangeIsReused) {
  struct Case {
    const char* what;
    bool network_change;
    seconds after;
    std::optional<seconds> allowed;
  };
  const Case cases[] = {
      {"at once after a suspend", false, seconds(0), std::nullopt},
      {"a second after a suspend", false, seconds(1), std::nullopt},
      {"ten seconds after a suspend", false, seconds(10), seconds(9)},
      {"a minute after a suspend", false, seconds(60), ConnectionReuse::max_idle},
      {"at once after a network change", true, seconds(0), std::nullopt},
      {"ten seconds after a network change", true, seconds(10), seconds(9)},
  };
  for (const auto& c : cases) {
    ConnectionReuse reuse;
    const Clock::time_point woke = Clock::time_point{} + seconds(100);
    ASSERT_EQ(reuse.allowed_idle(woke - seconds(1), seconds(5)), ConnectionReuse::max_idle);
    // The first request after the wake learns of it.
    const auto suspended = c.network_change ? seconds(5) : seconds(5) + seconds(3600);
    if (c.network_change) {
      reuse.forget(woke);
    } else {
      EXPECT_EQ(reuse.allowed_idle(woke, suspended), std::nullopt);
    }
    EXPECT_EQ(reuse.allowed_idle(woke + c.after, suspended), c.allowed) << c.what;
  }
}

TEST(ConnectionReuse, ASecondOfDriftBetweenTheClocksIsNoSuspend) {
  ConnectionReuse reuse;
  const Clock::time_point start{};
  ASSERT_EQ(reuse.allowed_idle(start, seconds(5)), ConnectionReuse::max_idle);
  EXPECT_EQ(reuse.allowed_idle(start + seconds(1), seconds(6)), ConnectionReuse::max_idle);
}

}  // namespace
}  // namespace tavelo::http

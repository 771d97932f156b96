#pragma once

#include <time.h>

#include <algorithm>
#include <boost/asio/basic_waitable_timer.hpp>
#include <chrono>

namespace tavelo::automation {

// A monotonic clock that keeps counting while the machine is suspended, so a grant never
// outlives the wall-clock expiry it reports. steady_clock stops during a suspend.
struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

// The reactor sleeps on a clock that stops in a suspend; waking at least once a second lets
// the timer notice boot-clock time that passed meanwhile.
struct BootWaitTraits {
  static BootClock::duration to_wait_duration(const BootClock::duration& d) {
    return std::min<BootClock::duration>(d, std::chrono::seconds(1));
  }
  static BootClock::duration to_wait_duration(const BootClock::time_point& t) {
    return to_wait_duration(t - BootClock::now());
  }
};

using BootTimer = boost::asio::basic_waitable_timer<BootClock, BootWaitTraits>;

}  // namespace tavelo::automation

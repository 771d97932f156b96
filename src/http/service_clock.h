#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace tavelo::http {

// The time the service says it is: the Date of its newest answer, carried on since on the
// boot-time clock, which neither steps with this machine's wall clock nor stands still through
// a suspend. A wall clock that is wrong or steps moves no lifetime judged against it.
class ServiceClock {
 public:
  // The boot-time clock: monotonic, and counting a suspend.
  [[nodiscard]] static std::chrono::nanoseconds boot_time();

  // From any thread: an answer carried this Date header (none, or one that does not parse as
  // an HTTP date, changes nothing). `at` is when it arrived on the boot-time clock.
  void heard(std::optional<std::string_view> date, std::chrono::nanoseconds at = boot_time());

  // From any thread: the service's time now, in milliseconds since the epoch; none before a
  // first answer.
  [[nodiscard]] std::optional<std::int64_t> now_unix_ms(
      std::chrono::nanoseconds at = boot_time()) const;

 private:
  struct Reading {
    std::int64_t unix_ms;
    std::chrono::nanoseconds at;
  };
  mutable std::mutex mutex_;
  std::optional<Reading> reading_;
};

}  // namespace tavelo::http

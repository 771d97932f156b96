#pragma once

#include <chrono>
#include <optional>

namespace tavelo::http {

// Which kept connections a new request may go out on. A connection cut silently while the
// machine slept, the program was frozen or the network changed (a NAT, an access point or the
// server forgot it) looks open: a request sent on it waits for its whole time-out. So a
// connection idle longer than `max_idle` is not reused, nor one left from before a suspend
// or before `forget_kept_connections`.
class ConnectionReuse {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds max_idle{30};

  // From any thread. The longest idle time, in whole seconds, of a connection this request
  // may take; none when it must open a new one. `now` is the steady clock (which stands still
  // through a suspend), `suspended` the time the system spent suspended since it started.
  [[nodiscard]] std::optional<std::chrono::seconds> allowed_idle(
      Clock::time_point now, std::chrono::nanoseconds suspended);

  // From any thread: connections kept so far are not reused (the network changed).
  void forget(Clock::time_point now);

 private:
  std::optional<std::chrono::seconds> allowed_since(Clock::time_point now) const;

  std::chrono::nanoseconds suspended_{-1};  // unknown before the first request
  std::optional<Clock::time_point> since_;  // connections from before this are not reused
};

// The process's rule, read by every transfer as it is set up.
[[nodiscard]] std::optional<std::chrono::seconds> allowed_connection_idle();
// From any thread: the system woke or its network changed.
void forget_kept_connections();

}  // namespace tavelo::http

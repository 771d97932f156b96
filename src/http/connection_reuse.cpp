#include "http/connection_reuse.h"

#include <time.h>

#include <mutex>

namespace tavelo::http {

namespace {

std::chrono::nanoseconds read_clock(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The boot-time clock counts a suspend, the monotonic one does not: their difference grows
// by each suspend's length.
std::chrono::nanoseconds time_suspended() {
  return read_clock(CLOCK_BOOTTIME) - read_clock(CLOCK_MONOTONIC);
}

std::mutex process_rule_mutex;
ConnectionReuse process_rule;

}  // namespace

std::optional<std::chrono::seconds> ConnectionReuse::allowed_idle(
    Clock::time_point now, std::chrono::nanoseconds suspended) {
  // Reading the two clocks is not atomic: a second's drift is noise, not a suspend.
  if (suspended_.count() >= 0 && suspended - suspended_ > std::chrono::seconds(1)) since_ = now;
  suspended_ = suspended;
  return allowed_since(now);
}

void ConnectionReuse::forget(Clock::time_point now) { since_ = now; }

std::optional<std::chrono::seconds> ConnectionReuse::allowed_since(Clock::time_point now) const {
  if (!since_) return max_idle;
  // curl compares whole seconds of idle time ("more than n"): a connection kept from before
  // `since_` has idled at least as long as `now - since_`, so one second less shuts it out.
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *since_);
  if (elapsed < std::chrono::seconds(2)) return std::nullopt;
  return std::min(max_idle, elapsed - std::chrono::seconds(1));
}

std::optional<std::chrono::seconds> allowed_connection_idle() {
  const std::lock_guard lock(process_rule_mutex);
  return process_rule.allowed_idle(ConnectionReuse::Clock::now(), time_suspended());
}

void forget_kept_connections() {
  const std::lock_guard lock(process_rule_mutex);
  process_rule.forget(ConnectionReuse::Clock::now());
}

}  // namespace tavelo::http

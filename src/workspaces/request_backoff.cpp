/*
 * Tracks how long workspace requests must pause after the server answered 429. reject turns a
 * Retry-After value into an end time for reads or writes, and remaining_seconds tells how much of
 * it is left. All callers share one instance behind an async mutex, which they lock before using
 * it.
 */
#include "workspaces/request_backoff.h"

#include <limits>

#include "auth/unicode_trim.h"

namespace tavelo::workspaces {

namespace {

constexpr auto kDefaultPause = std::chrono::seconds(60);

}  // namespace

std::optional<std::uint64_t> retry_after_seconds(std::string_view text) {
  text = auth::trim_unicode_whitespace(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying: 18446744073709551615 is still accepted, while the
    // same number ending in 6 gives no value.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value == 0) return std::nullopt;
  return value;
}

std::uint64_t ceil_seconds(Clock::duration duration) {
  using std::chrono::nanoseconds;
  const auto ns = std::chrono::duration_cast<nanoseconds>(duration).count();
  if (ns <= 0) return 0;
  const auto whole = static_cast<std::uint64_t>(ns / 1'000'000'000);
  // 1.5 seconds give 2 and exactly 2 seconds give 2, so a caller who waits that long does not come
  // back early.
  return ns % 1'000'000'000 == 0 ? whole : whole + 1;
}

void WorkspaceRequestBackoff::reject(bool is_get, std::optional<std::string_view> retry_after,
                                     Clock::time_point arrived) {
  std::chrono::seconds delay = kDefaultPause;
  std::optional<std::uint64_t> parsed;
  if (retry_after) parsed = retry_after_seconds(*retry_after);
  // Applies when the header is absent, unreadable or zero. A valid value replaces it even if
  // shorter: "5" pauses for 5 seconds.
  auto until = arrived + kDefaultPause;
  if (parsed) {
    // A pause beyond the clock's range falls back to the default.
    using Rep = Clock::duration::rep;
    const auto max_seconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - arrived)
            .count());
    if (*parsed <= max_seconds) {
      delay = std::chrono::seconds(static_cast<Rep>(*parsed));
      until = arrived + delay;
    }
  }
  auto& slot = is_get ? read_paused_until : write_paused_until;
  // With a pause until second 120, a 429 at second 10 without a header would end at 70 and changes
  // nothing.
  if (!slot || *slot < until) slot = until;
}

std::optional<std::uint64_t> WorkspaceRequestBackoff::remaining_seconds(
    bool is_get, Clock::time_point now) const {
  const auto& slot = is_get ? read_paused_until : write_paused_until;
  // A pause ending exactly now is over, so a returned value is at least 1.
  if (!slot || *slot <= now) return std::nullopt;
  return ceil_seconds(*slot - now);
}

async::Mutex<WorkspaceRequestBackoff>& request_backoff() {
  // Created on the first call; C++ makes this initialization safe across threads.
  static async::Mutex<WorkspaceRequestBackoff> backoff;
  return backoff;
}

async::Task<void> reset_request_backoff() {
  auto backoff = co_await request_backoff().lock();
  *backoff = WorkspaceRequestBackoff{};
}

std::string paused_text(std::uint64_t seconds) {
  return "[workspace-http-status:429] Workspace-Anfragen sind vorübergehend pausiert. Erneuter "
         "Versuch in " +
         std::to_string(seconds) + " Sekunden.";
}

}  // namespace tavelo::workspaces

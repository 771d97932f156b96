#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/async_mutex.h"

namespace tavelo::workspaces {

using Clock = std::chrono::steady_clock;

// The pause after HTTP 429, one slot for reads (GET) and one for every other method. A slot only
// ever moves later; a passed instant is left in place and has no effect.
struct WorkspaceRequestBackoff {
  std::optional<Clock::time_point> read_paused_until;
  std::optional<Clock::time_point> write_paused_until;

  // Records a 429 that arrived at `arrived`; the caller holds the lock.
  void reject(bool is_get, std::optional<std::string_view> retry_after, Clock::time_point arrived);

  // Whole seconds (rounded up) until the class's slot ends, when that lies after `now`.
  [[nodiscard]] std::optional<std::uint64_t> remaining_seconds(bool is_get,
                                                               Clock::time_point now) const;
};

// The process-wide backoff of every workspace API call; nothing in the product resets it.
[[nodiscard]] async::Mutex<WorkspaceRequestBackoff>& request_backoff();

// Tests only: forgets both pauses, so that one case's 429 cannot pause the next case's calls.
[[nodiscard]] async::Task<void> reset_request_backoff();

// "[workspace-http-status:429] Workspace-Anfragen sind vorübergehend pausiert. ..."
[[nodiscard]] std::string paused_text(std::uint64_t seconds);

// Seconds of a Retry-After value: digits with at most one leading "+", greater than 0.
[[nodiscard]] std::optional<std::uint64_t> retry_after_seconds(std::string_view text);

// Rounds a duration up to whole seconds, saturating at the largest 64-bit value.
[[nodiscard]] std::uint64_t ceil_seconds(Clock::duration duration);

}  // namespace tavelo::workspaces

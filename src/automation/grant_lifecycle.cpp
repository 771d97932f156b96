/*
 * Reports the grant slot as a status and reuses revocation to clean up at start-up. Whether a
 * grant is live is decided by the boot clock; the Unix expiry is only passed along.
 */
#include "automation/grant_lifecycle.h"

#include <chrono>
#include <string>

namespace tavelo::automation {

std::uint64_t now_unix() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

GrantStatus status_of(const std::optional<Grant>& grant, BootClock::time_point now) {
  if (!grant || now >= grant->expiry) return GrantStatus{};
  return GrantStatus{true, grant->workspace_id, grant->capabilities, grant->expires_at_unix};
}

async::Task<GrantStatus> tavelo_automation_status(AutomationState& state) {
  auto slot = co_await state.grant.lock();
  co_return status_of(*slot, BootClock::now());
}

// With an empty slot, revocation comes down to deleting the keychain entry.
async::Task<Result<void>> remove_leftover_credential(AutomationState& state) {
  return tavelo_automation_revoke(state);
}

}  // namespace tavelo::automation

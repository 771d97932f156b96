#pragma once

#include <cstdint>
#include <optional>

#include "async/net.h"
#include "automation/automation_revoke.h"
#include "automation/automation_state.h"
#include "automation/grant_records.h"
#include "common/result.h"

namespace tavelo::automation {

// Unix seconds now; 0 when the system clock reads before 1970.
[[nodiscard]] std::uint64_t now_unix();

// The status of a slot's content at `now`: an expired grant reports disabled.
[[nodiscard]] GrantStatus status_of(const std::optional<Grant>& grant, BootClock::time_point now);

// Never clears a grant: the server task removes an expired one.
[[nodiscard]] async::Task<GrantStatus> tavelo_automation_status(AutomationState& state);

// Start-up: a credential of an earlier run names a port another process may hold by now.
[[nodiscard]] async::Task<Result<void>> remove_leftover_credential(AutomationState& state);

}  // namespace tavelo::automation

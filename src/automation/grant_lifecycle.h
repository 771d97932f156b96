#pragma once

#include <cstdint>
#include <optional>

#include "async/net.h"
#include "automation/automation_state.h"
#include "automation/grant_records.h"
#include "common/result.h"

namespace tavelo::automation {

// The keychain entry the command-line client reads the connection credential from.
inline constexpr const char* kCredentialService = "app.tavelo.desktop.automation.v1";
inline constexpr const char* kCredentialAccount = "local-cli";

// Unix seconds now; 0 when the system clock reads before 1970.
[[nodiscard]] std::uint64_t now_unix();

// The status of a slot's content at `now`: an expired grant reports disabled.
[[nodiscard]] GrantStatus status_of(const std::optional<Grant>& grant, BootClock::time_point now);

// Never clears a grant: the server task removes an expired one.
[[nodiscard]] async::Task<GrantStatus> tavelo_automation_status(AutomationState& state);

// Ends the grant (if any), waits for running requests, then deletes the stored credential.
// The caller holds the lifecycle lock. The grant is gone in every outcome; an error only
// means the credential may still be stored.
[[nodiscard]] async::Task<Result<void>> clear(AutomationState& state);

// The revoke command and the first step of logout: clear under the lifecycle lock.
[[nodiscard]] async::Task<Result<void>> tavelo_automation_revoke(AutomationState& state);

// Start-up: a credential of an earlier run names a port another process may hold by now.
[[nodiscard]] async::Task<Result<void>> remove_leftover_credential(AutomationState& state);

}  // namespace tavelo::automation

#pragma once

#include "automation/automation_state.h"
#include "common/result.h"

namespace tavelo::automation {

inline constexpr const char* kCredentialKeychainService = "app.tavelo.desktop.automation.v1";
inline constexpr const char* kCredentialKeychainAccount = "local-cli";

// Ends the grant (if any), waits until no automation request runs, then deletes the stored
// connection credential; the grant is gone whatever the result says.
[[nodiscard]] async::Task<Result<void>> tavelo_automation_revoke(AutomationState& state);

// The same for a caller that already holds `lifecycle_lock` and keeps it afterwards, so that
// nothing can enable a new grant before the caller has finished its own work.
[[nodiscard]] async::Task<Result<void>> revoke_grant_locked(AutomationState& state);

}  // namespace tavelo::automation

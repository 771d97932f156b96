#pragma once

#include "async/net.h"
#include "workspaces/workspace_lease_state.h"

namespace tavelo::workspaces {

// Empties the lease cache, the invalidated set and the selection; the caller holds
// `exchange_lock` (logout takes it before the session's refresh gate).
[[nodiscard]] async::Task<void> clear_workspace_leases_locked(WorkspaceLeaseState& state);

}  // namespace tavelo::workspaces

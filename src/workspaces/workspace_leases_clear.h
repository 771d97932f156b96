#pragma once

#include "workspaces/workspace_lease_state.h"

namespace tavelo::workspaces {

// Empties the leases and the invalidated set and drops the selection, each table under its
// own lock for one step. The caller holds `exchange_lock`; nothing else is taken.
[[nodiscard]] async::Task<void> clear_workspace_leases_locked(WorkspaceLeaseState& state);

}  // namespace tavelo::workspaces

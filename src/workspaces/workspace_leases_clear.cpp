/*
 * Resets the three lease tables in turn, releasing the lock of each before taking the next, so no
 * two are held together.
 */
#include "workspaces/workspace_leases_clear.h"

namespace tavelo::workspaces {

async::Task<void> clear_workspace_leases_locked(WorkspaceLeaseState& state) {
  {
    auto leases = co_await state.leases->lock();
    leases->clear();
  }
  {
    auto invalidated = co_await state.invalidated_workspaces->lock();
    invalidated->clear();
  }
  auto selected = co_await state.selected_workspace->lock();
  selected->reset();
}

}  // namespace tavelo::workspaces

/*
 * Holds what the workspace lease functions share: cached tokens by workspace id, the ids marked as
 * invalidated, and the current selection. Each table has its own mutex, and exchange_lock, taken
 * before them, keeps longer steps that touch several tables apart.
 */
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "async/async_mutex.h"
#include "workspaces/workspace_settings.h"

namespace tavelo::workspaces {

struct WorkspaceLease {
  std::string access_token;
  // On the steady clock, so changing the system time does not move the expiry.
  std::chrono::steady_clock::time_point expires_at;
};

using LeaseTable = std::map<std::string, WorkspaceLease>;
using InvalidatedWorkspaces = std::set<std::string>;

// Copies of this struct share the same tables and locks through the pointers.
struct WorkspaceLeaseState {
  std::shared_ptr<async::Mutex<LeaseTable>> leases = std::make_shared<async::Mutex<LeaseTable>>();
  std::shared_ptr<async::Mutex<InvalidatedWorkspaces>> invalidated_workspaces =
      std::make_shared<async::Mutex<InvalidatedWorkspaces>>();
  std::shared_ptr<async::AsyncMutex> exchange_lock = std::make_shared<async::AsyncMutex>();
  std::shared_ptr<async::Mutex<std::optional<std::string>>> selected_workspace =
      std::make_shared<async::Mutex<std::optional<std::string>>>();
  // Read-only deployment settings of the workspace API; not part of the lease tables.
  std::shared_ptr<const WorkspaceSettings> settings = std::make_shared<const WorkspaceSettings>();
};

}  // namespace tavelo::workspaces

#pragma once

#include <filesystem>
#include <string>

#include "auth/desktop_auth_state.h"
#include "common/result.h"
#include "lib/app_handle.h"
#include "workspaces/workspace_lease_state.h"

namespace tavelo::workspaces {

inline constexpr std::size_t kMaxCalendarBytes = 1'048'576;

[[nodiscard]] Result<void> validate_calendar_boundary(std::string_view text);

// Writes `body` to a new "{prefix}-{uuid}.ics" in the user's private calendar directory under
// `base` (created 0700 and checked), exclusively and with mode 0600; exports older than a day
// are removed first. The commands pass the user's own base directory.
[[nodiscard]] Result<std::filesystem::path> save_calendar_file(const std::filesystem::path& base,
                                                               std::string_view prefix,
                                                               std::string_view body);

[[nodiscard]] async::Task<Result<void>> tavelo_workspace_open_calendar(
    AppHandle& app, const auth::DesktopAuthState& auth, WorkspaceLeaseState& state,
    std::string workspace_id, std::string meeting_id);

[[nodiscard]] async::Task<Result<void>> tavelo_workspace_open_full_calendar(
    AppHandle& app, const auth::DesktopAuthState& auth, WorkspaceLeaseState& state,
    std::string workspace_id, std::string from_utc, std::string to_utc);

}  // namespace tavelo::workspaces

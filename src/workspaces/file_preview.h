#pragma once

#include <optional>
#include <string>

#include "auth/desktop_auth_state.h"
#include "automation_files/versioned_download.h"
#include "workspaces/workspace_lease_state.h"

namespace tavelo::workspaces {

inline constexpr std::uint32_t kPreviewBytes = 65'536;

// The eight media types with a text preview, compared exactly.
[[nodiscard]] bool text_preview_content_type(std::string_view content_type);

// The first bytes of a text file of the selected workspace, if the context is unchanged after
// the download.
[[nodiscard]] async::Task<Result<automation_files::FileChunk>> tavelo_workspace_file_preview(
    WorkspaceLeaseState& state, const auth::DesktopAuthState& auth, std::string workspace_id,
    std::string file_id, std::optional<std::string> version_id);

}  // namespace tavelo::workspaces

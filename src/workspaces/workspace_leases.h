#pragma once

#include <optional>
#include <string>

#include "auth/desktop_auth_state.h"
#include "common/result.h"
#include "json/json.h"
#include "workspaces/workspace_lease_state.h"

namespace tavelo::workspaces {

inline constexpr auto kLeaseLifetime = std::chrono::seconds(540);
inline constexpr std::size_t kMaxAccessTokenBytes = 8192;
inline constexpr const char* kNotSelectedText =
    "Der Workspace ist nicht mehr aktiv. Bitte Workspace erneut auswählen.";
inline constexpr const char* kInvalidatedText =
    "Die Workspace-Berechtigung oder Gerätesitzung wurde geändert. Bitte Workspace erneut "
    "auswählen.";

// The session endpoint's reply.
struct WorkspaceSessionResponse {
  std::string access_token;
  std::string expires_at_utc;
  Json access;
};

// What a selection answers: no token in it.
struct WorkspaceSessionSummary {
  std::string expires_at_utc;
  Json access;
};

[[nodiscard]] OrderedJson to_json(const WorkspaceSessionSummary& summary);

// Reads the reply (object, or array of three) and checks its token.
[[nodiscard]] Result<WorkspaceSessionResponse> read_session_response(const Json& value);

// One exchange of the identity token for a workspace session; one retry after an identity
// refresh. Takes no lock of the lease state.
[[nodiscard]] async::Task<Result<WorkspaceSessionResponse>> request_workspace_session(
    const auth::DesktopAuthState& auth, const WorkspaceSettings& settings,
    std::string workspace_id);

[[nodiscard]] async::Task<Result<WorkspaceSessionSummary>> exchange_workspace_lease_locked(
    WorkspaceLeaseState& state, const auth::DesktopAuthState& auth, std::string workspace_id);
[[nodiscard]] async::Task<Result<WorkspaceSessionSummary>> exchange_workspace_lease(
    WorkspaceLeaseState& state, const auth::DesktopAuthState& auth, std::string workspace_id);

[[nodiscard]] async::Task<std::optional<std::string>> current_workspace_access_token(
    WorkspaceLeaseState& state, std::string workspace_id);
[[nodiscard]] async::Task<Result<void>> ensure_workspace_selected(WorkspaceLeaseState& state,
                                                                  std::string workspace_id);
[[nodiscard]] async::Task<Result<void>> ensure_workspace_not_invalidated(WorkspaceLeaseState& state,
                                                                         std::string workspace_id);
[[nodiscard]] async::Task<Result<std::string>> ensure_workspace_access_token(
    WorkspaceLeaseState& state, const auth::DesktopAuthState& auth, std::string workspace_id);

// True when this call dropped the cached lease holding `rejected` and marked the workspace.
[[nodiscard]] async::Task<bool> invalidate_rejected_workspace_lease(WorkspaceLeaseState& state,
                                                                    std::string workspace_id,
                                                                    std::string rejected);

[[nodiscard]] async::Task<void> clear_workspace_leases(WorkspaceLeaseState& state);

}  // namespace tavelo::workspaces

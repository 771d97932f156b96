#pragma once

#include <optional>
#include <string>

#include "auth/desktop_auth_state.h"
#include "common/result.h"
#include "json/json.h"
#include "json/value_reader.h"
#include "workspaces/workspace_lease_state.h"

namespace tavelo::workspaces {

// A request from the front end or the automation server; absent and null bodies send none.
struct WorkspaceRequest {
  std::string method;
  std::string path;
  std::optional<Json> body;
};

// One request inside one workspace with the selected workspace's access token.
[[nodiscard]] async::Task<Result<Json>> tavelo_workspace_request(WorkspaceLeaseState& state,
                                                                 const auth::DesktopAuthState& auth,
                                                                 std::string workspace_id,
                                                                 WorkspaceRequest request);

// One request on an identity route with the user's identity token; one retry after a refresh.
[[nodiscard]] async::Task<Result<Json>> tavelo_workspace_identity_request(
    const auth::DesktopAuthState& auth, const WorkspaceSettings& settings,
    WorkspaceRequest request);

}  // namespace tavelo::workspaces

namespace tavelo::json {

template <>
struct FromJson<workspaces::WorkspaceRequest> {
  static Result<workspaces::WorkspaceRequest> read(const Json& value);
};

}  // namespace tavelo::json

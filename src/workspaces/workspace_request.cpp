/*
 * Runs a request described by its caller either inside the selected workspace, with that
 * workspace's lease token, or on one of the listed identity routes, with the identity token. Both
 * check path and method before asking for a token, so a refused request sends nothing. They part
 * ways on a 401: the workspace request gives up its lease and asks for a new selection, while the
 * identity request refreshes its token and tries once more.
 */
#include "workspaces/workspace_request.h"

#include "auth/mobile_api.h"
#include "auth/session_texts.h"
#include "auth/tokens.h"
#include "workspaces/workspace_api.h"
#include "workspaces/workspace_checks.h"
#include "workspaces/workspace_leases.h"

namespace tavelo::workspaces {

async::Task<Result<Json>> tavelo_workspace_request(WorkspaceLeaseState& state,
                                                   const auth::DesktopAuthState& auth,
                                                   std::string workspace_id,
                                                   WorkspaceRequest request) {
  // From here on the trimmed `*id` is used, as the path check and the lease tables compare ids
  // exactly.
  auto id = validate_resource_id(workspace_id, kWorkspaceIdLabel);
  if (!id) co_return id.failure();
  if (auto inside = validate_workspace_path(*id, request.path); !inside) co_return inside.failure();
  auto method = parse_method(request.method);
  if (!method) co_return method.failure();
  auto token = co_await ensure_workspace_access_token(state, auth, *id);
  if (!token) co_return token.failure();
  // The body can be moved because this request is never sent a second time.
  auto answer = co_await send_json(auth, *state.settings, *method, request.path, *token,
                                   std::move(request.body));
  if (auto* error = std::get_if<WorkspaceApiError>(&answer)) {
    if (!error->unauthorized()) co_return fail(error->message());
    // The result is not needed: the caller gets the same text even if a newer lease had already
    // replaced the rejected one.
    co_await invalidate_rejected_workspace_lease(state, *id, *token);
    co_return fail(kInvalidatedText);
  }
  co_return std::get<Json>(std::move(answer));
}

async::Task<Result<Json>> tavelo_workspace_identity_request(const auth::DesktopAuthState& auth,
                                                            const WorkspaceSettings& settings,
                                                            WorkspaceRequest request) {
  // This check takes the method in any case, but parse_method below does not: "get" passes here
  // and is refused there.
  if (auto allowed = validate_identity_path(request.path, request.method); !allowed)
    co_return allowed.failure();
  auto method = parse_method(request.method);
  if (!method) co_return method.failure();
  auto token = co_await auth::identity_access_token(auth);
  if (!token) co_return token.failure();
  // The body is copied, since the attempt after a refresh needs it again.
  auto answer = co_await send_json(auth, settings, *method, request.path, *token, request.body);
  if (auto* error = std::get_if<WorkspaceApiError>(&answer); error && error->unauthorized()) {
    auto fresh = co_await auth::refresh_identity_access_token(auth, *token);
    if (!fresh) co_return fresh.failure();
    answer = co_await send_json(auth, settings, *method, request.path, *fresh, request.body);
    if (auto* again = std::get_if<WorkspaceApiError>(&answer); again && again->unauthorized())
      co_return fail(auth::kSessionExpiredText);
  }
  if (auto* error = std::get_if<WorkspaceApiError>(&answer)) co_return fail(error->message());
  co_return std::get<Json>(std::move(answer));
}

}  // namespace tavelo::workspaces

namespace tavelo::json {

Result<workspaces::WorkspaceRequest> FromJson<workspaces::WorkspaceRequest>::read(
    const Json& value) {
  // Only the shape is read here; method and path are judged when the request is run.
  auto record = read_request_record(value, "WorkspaceRequest");
  if (!record) return record.failure();
  return workspaces::WorkspaceRequest{std::move(record->method), std::move(record->path),
                                      std::move(record->body)};
}

}  // namespace tavelo::json

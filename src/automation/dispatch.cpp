/*
 * Runs one automation request from grant check to result. The operation gate is held shared
 * throughout, so a revocation, which takes it exclusively, waits for the request to end before it
 * deletes the credential. A status query is answered locally; other operations first fetch the
 * workspace bootstrap, confirm the membership, check the grant again and test the member's own
 * right. They then end as a dry run, a chunked file read, a navigation event or a plain API call.
 */
#include "automation/dispatch.h"

#include <utility>
#include <variant>

#include "automation/grant_lifecycle.h"
#include "lib/app_handle.h"
#include "lib/app_states.h"

namespace tavelo::automation {

namespace {

namespace protocol = automation_protocol;

constexpr const char* kEnded = "The automation grant has expired or was revoked.";

bool is_invitation(const protocol::Request& request) {
  const auto& op = request.operation.value;
  return std::holds_alternative<protocol::InvitationsList>(op) ||
         std::holds_alternative<protocol::InvitationSend>(op) ||
         std::holds_alternative<protocol::InvitationChange>(op);
}

// Holds the grant lock for this one check and returns a copy of the membership id, so the lock is
// not held across the network calls in dispatch.
async::Task<Result<std::string>> authorize(AutomationState& state, const std::string& grant_id,
                                           const protocol::Request& request) {
  auto slot = co_await state.grant.lock();
  co_return authorize_grant(*slot, grant_id, request);
}

async::Task<Result<Json>> execute_api(AppHandle& app, WorkspaceGateway& workspace,
                                      std::string workspace_id, std::string method,
                                      std::string path, Json body) {
  co_return co_await workspace.request(app.states(), std::move(workspace_id), std::move(method),
                                       std::move(path), std::move(body));
}

}  // namespace

Result<std::string> authorize_grant(const std::optional<Grant>& grant, std::string_view grant_id,
                                    const protocol::Request& request) {
  // The id comparison stops a request accepted under an earlier grant from running under its
  // replacement. At exactly `expiry` the grant has already ended.
  if (!grant || grant->id != grant_id || BootClock::now() >= grant->expiry) return fail(kEnded);
  auto allowed = request.authorize(grant->workspace_id, grant->capabilities);
  if (!allowed) return allowed.failure();
  return grant->membership_id;
}

Result<void> authorize_workspace_operation(const protocol::Request& request,
                                           const Json& bootstrap) {
  if (!is_invitation(request)) return {};
  // A bootstrap that is no object, or has no capabilities array, falls through to the refusal;
  // entries that are not strings are skipped.
  if (bootstrap.is_object()) {
    auto it = bootstrap.find("capabilities");
    if (it != bootstrap.end() && it->is_array()) {
      for (const auto& entry : *it) {
        if (entry.is_string() && entry.get_ref<const std::string&>() == "members.invite") return {};
      }
    }
  }
  return fail("Your Workspace role cannot manage invitations.");
}

async::Task<Result<Json>> dispatch(AppHandle& app, std::string grant_id,
                                   protocol::Request request) {
  AutomationState& state = app.states().automation;
  auto gate = co_await state.operation_gate.lock_shared();

  auto membership = co_await authorize(state, grant_id, request);
  if (!membership) co_return membership.failure();

  if (std::holds_alternative<protocol::GrantGet>(request.operation.value)) {
    auto slot = co_await state.grant.lock();
    GrantStatus status = status_of(*slot, BootClock::now());
    // `status` holds its own copy of the data, so the lock can go before the encoding.
    slot.unlock();
    try {
      co_return status.to_value();
    } catch (const std::exception&) {
      co_return fail("Grant status could not be encoded.");
    }
  }

  auto services = state.services;
  if (!services || !services->workspace) co_return fail("Operation has no API request.");
  WorkspaceGateway& workspace = *services->workspace;

  const std::string bootstrap_path = "/api/workspaces/v1/" + request.workspace_id + "/bootstrap";
  auto bootstrap = co_await execute_api(app, workspace, request.workspace_id, "GET", bootstrap_path,
                                        Json(nullptr));
  if (!bootstrap) co_return bootstrap.failure();

  // The grant records the member who enabled it, while the bootstrap names the current one, so a
  // differing id ends the request. The string test must come before `get_ref`, which throws on
  // another type.
  const Json::json_pointer pointer("/currentMembership/membershipId");
  if (!bootstrap->is_object() || !bootstrap->contains(pointer) ||
      !bootstrap->at(pointer).is_string() ||
      bootstrap->at(pointer).get_ref<const std::string&>() != *membership) {
    co_return fail("The authenticated workspace member has changed. Reconnect the CLI.");
  }

  // The grant may have expired or been revoked during the bootstrap call, since revocation empties
  // the slot before it waits for the gate. Without this second check the operation would still go
  // ahead.
  auto second = co_await authorize(state, grant_id, request);
  if (!second) co_return second.failure();

  auto member_right = authorize_workspace_operation(request, *bootstrap);
  if (!member_right) co_return member_right.failure();

  auto call = request.api_call();
  if (!call) co_return call.failure();

  // A dry run has passed the same checks as a real one but stops before the operation's own API
  // call or navigation. A missing link or call is reported as null.
  if (request.dry_run) {
    auto link = request.deep_link();
    if (!link) co_return link.failure();
    Json out = Json::object();
    out["deepLink"] = *link ? Json(**link) : Json(nullptr);
    out["dryRun"] = true;
    out["request"] = *call ? Json((*call)->serialize()) : Json(nullptr);
    co_return out;
  }

  // A chunk read takes two steps: the API call returns a plan, which the gateway then uses to read
  // the given offset and length.
  if (const auto* chunk = std::get_if<protocol::FileReadChunk>(&request.operation.value)) {
    if (!*call) co_return fail("Missing file download request.");
    auto plan = co_await execute_api(app, workspace, request.workspace_id, (*call)->method,
                                     (*call)->path, (*call)->body);
    if (!plan) co_return plan.failure();
    ChunkRead read{std::move(plan).value(), request.workspace_id, chunk->file_id,
                   chunk->version_id,       chunk->offset,        chunk->length};
    co_return co_await workspace.read_chunk(app.states(), std::move(read));
  }

  // The link is looked at before the API call, so an operation that has both only navigates.
  auto link = request.deep_link();
  if (!link) co_return link.failure();
  if (*link) {
    Json payload = Json::object();
    payload["deepLink"] = **link;
    try {
      app.emit_event("tavelo-automation-navigation", payload);
    } catch (const std::exception&) {
      co_return fail("Navigation could not be delivered.");
    }
    app.show_main_window();
    Json out = Json::object();
    out["navigationRequested"] = true;
    co_return out;
  }
  if (!*call) co_return fail("Operation has no API request.");
  co_return co_await execute_api(app, workspace, request.workspace_id, (*call)->method,
                                 (*call)->path, (*call)->body);
}

}  // namespace tavelo::automation

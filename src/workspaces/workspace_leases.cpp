/*
 * Obtains, caches and drops the tokens that requests inside a workspace carry. A lease is gained
 * by posting with the identity token to the workspace's session endpoint, and is handed out from
 * the cache until kLeaseLifetime has passed; the next ensure_workspace_access_token call then
 * exchanges again. Once a cached token is reported as rejected, the workspace is marked and
 * refused until exchange_workspace_lease succeeds for it or the state is cleared. Locks are taken
 * in one order: exchange_lock first, then a single table lock at a time.
 */
#include "workspaces/workspace_leases.h"

#include "auth/session_texts.h"
#include "auth/tokens.h"
#include "auth/unicode_trim.h"
#include "workspaces/workspace_api.h"
#include "workspaces/workspace_leases_clear.h"

namespace tavelo::workspaces {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kIncompleteText = "Die Workspace-Sitzung ist unvollständig.";
constexpr const char* kNoLeaseText = "Die Workspace-Sitzung enthält keinen gültigen Lease.";

// The token goes into an Authorization header: CR, LF and other control characters in it
// would be refused there, so such a reply holds no usable lease.
bool is_usable_token(const std::string& token) {
  if (token.size() > kMaxAccessTokenBytes) return false;
  // Trimming only tests for a blank token; the token itself is kept as received.
  if (auth::trim_unicode_whitespace(token).empty()) return false;
  for (char ch : token) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 32 && c != '\t') || c == 127) return false;
  }
  return true;
}

// The selection is tested first, so a workspace that is both unselected and marked reports
// kNotSelectedText.
async::Task<Result<void>> selected_and_valid(WorkspaceLeaseState& state,
                                             const std::string& workspace_id) {
  if (auto selected = co_await ensure_workspace_selected(state, workspace_id); !selected)
    co_return selected;
  co_return co_await ensure_workspace_not_invalidated(state, workspace_id);
}

}  // namespace

OrderedJson to_json(const WorkspaceSessionSummary& summary) {
  OrderedJson out;
  out["expiresAtUtc"] = summary.expires_at_utc;
  // Goes through text because the summary holds a Json while the output is an OrderedJson.
  out["access"] = OrderedJson::parse(summary.access.dump());
  return out;
}

Result<WorkspaceSessionResponse> read_session_response(const Json& value) {
  Json object = value;
  if (value.is_array()) {
    // The array form is positional: token, expiry, access. Rebuilding it as an object lets both
    // forms share the checks below.
    if (value.size() != 3) return fail(kIncompleteText);
    object = Json{{"accessToken", value[0]}, {"expiresAtUtc", value[1]}, {"access", value[2]}};
  } else if (!value.is_object()) {
    return fail(kIncompleteText);
  }
  const auto token = object.find("accessToken");
  const auto expires = object.find("expiresAtUtc");
  const auto access = object.find("access");
  // `access` only has to be present and may be of any type, and the expiry only has to be a
  // string; its content is not parsed.
  if (token == object.end() || !token->is_string() || expires == object.end() ||
      !expires->is_string() || access == object.end()) {
    return fail(kIncompleteText);
  }
  WorkspaceSessionResponse response{token->get<std::string>(), expires->get<std::string>(),
                                    *access};
  if (!is_usable_token(response.access_token)) return fail(kNoLeaseText);
  return response;
}

async::Task<Result<WorkspaceSessionResponse>> request_workspace_session(
    const auth::DesktopAuthState& auth, const WorkspaceSettings& settings,
    std::string workspace_id) {
  // The id is inserted without escaping, so it must have passed validate_resource_id before.
  const std::string path = "/api/workspaces/v1/" + workspace_id + "/session";
  auto token = co_await auth::identity_access_token(auth);
  if (!token) co_return token.failure();
  // A repeated key would let the last one win: the reply is read strictly.
  std::optional<StrictReply> strict = StrictReply{kIncompleteText};
  auto answer = co_await send_json(auth, settings, "POST", path, *token, std::nullopt, strict);
  // Only a 401 leads to a second attempt. The refresh is told which token was turned down, and the
  // new answer replaces the old one, so the checks at the end judge whichever came last.
  if (auto* error = std::get_if<WorkspaceApiError>(&answer); error && error->unauthorized()) {
    auto fresh = co_await auth::refresh_identity_access_token(auth, *token);
    if (!fresh) co_return fresh.failure();
    answer = co_await send_json(auth, settings, "POST", path, *fresh, std::nullopt, strict);
    if (auto* again = std::get_if<WorkspaceApiError>(&answer); again && again->unauthorized())
      co_return fail(auth::kSessionExpiredText);
  }
  if (auto* error = std::get_if<WorkspaceApiError>(&answer)) co_return fail(error->message());
  co_return read_session_response(std::get<Json>(answer));
}

// The caller must hold exchange_lock; taking it here would block ensure_workspace_access_token,
// which already has it.
async::Task<Result<WorkspaceSessionSummary>> exchange_workspace_lease_locked(
    WorkspaceLeaseState& state, const auth::DesktopAuthState& auth, std::string workspace_id) {
  auto session = co_await request_workspace_session(auth, *state.settings, workspace_id);
  // A failed request returns before the cache is touched, so an existing lease survives it.
  if (!session) co_return session.failure();
  {
    auto leases = co_await state.leases->lock();
    // Clearing before storing keeps at most one lease in the cache, that of the latest exchange.
    leases->clear();
    // The lifetime runs 540 seconds from this moment on the local clock. The server's expiresAtUtc
    // plays no part in it and is only passed on in the summary.
    leases->emplace(workspace_id,
                    WorkspaceLease{session->access_token, Clock::now() + kLeaseLifetime});
  }
  co_return WorkspaceSessionSummary{std::move(session->expires_at_utc), std::move(session->access)};
}

async::Task<Result<WorkspaceSessionSummary>> exchange_workspace_lease(
    WorkspaceLeaseState& state, const auth::DesktopAuthState& auth, std::string workspace_id) {
  auto exchange = co_await state.exchange_lock->lock();
  auto summary = co_await exchange_workspace_lease_locked(state, auth, workspace_id);
  // On failure the previous selection and any invalidated mark stay as they were.
  if (!summary) co_return summary;
  {
    auto invalidated = co_await state.invalidated_workspaces->lock();
    invalidated->erase(workspace_id);
  }
  {
    // The selection is written last, so a newly chosen workspace is refused by
    // ensure_workspace_access_token until its lease is stored and its mark is gone.
    auto selected = co_await state.selected_workspace->lock();
    *selected = workspace_id;
  }
  co_return summary;
}

async::Task<std::optional<std::string>> current_workspace_access_token(WorkspaceLeaseState& state,
                                                                       std::string workspace_id) {
  auto leases = co_await state.leases->lock();
  // Drops the expired leases of all workspaces, not just the one asked for; a lease whose expiry
  // equals the current time counts as expired.
  std::erase_if(*leases,
                [](const auto& entry) { return !(Clock::now() < entry.second.expires_at); });
  if (auto found = leases->find(workspace_id); found != leases->end())
    co_return found->second.access_token;
  co_return std::nullopt;
}

async::Task<Result<void>> ensure_workspace_selected(WorkspaceLeaseState& state,
                                                    std::string workspace_id) {
  auto selected = co_await state.selected_workspace->lock();
  // Having no selection at all fails in the same way as having another one.
  if (!*selected || **selected != workspace_id) co_return fail(kNotSelectedText);
  co_return Result<void>{};
}

async::Task<Result<void>> ensure_workspace_not_invalidated(WorkspaceLeaseState& state,
                                                           std::string workspace_id) {
  auto invalidated = co_await state.invalidated_workspaces->lock();
  if (invalidated->contains(workspace_id)) co_return fail(kInvalidatedText);
  co_return Result<void>{};
}

async::Task<Result<std::string>> ensure_workspace_access_token(WorkspaceLeaseState& state,
                                                               const auth::DesktopAuthState& auth,
                                                               std::string workspace_id) {
  if (auto checked = co_await selected_and_valid(state, workspace_id); !checked)
    co_return checked.failure();
  // The usual case ends here without exchange_lock, so a valid lease is served even while an
  // exchange is running.
  if (auto token = co_await current_workspace_access_token(state, workspace_id))
    co_return std::move(*token);

  // Everything is checked again under the lock, because selection, mark and cache may have changed
  // during the wait. If two callers both find no lease, the first exchanges and the second then
  // finds that token in the cache, so only one session request is sent.
  auto exchange = co_await state.exchange_lock->lock();
  if (auto checked = co_await selected_and_valid(state, workspace_id); !checked)
    co_return checked.failure();
  if (auto token = co_await current_workspace_access_token(state, workspace_id))
    co_return std::move(*token);
  auto summary = co_await exchange_workspace_lease_locked(state, auth, workspace_id);
  if (!summary) co_return summary.failure();
  // The token is read back from the cache because the summary does not carry it. A miss here ends
  // in an error, not in another exchange.
  if (auto token = co_await current_workspace_access_token(state, workspace_id))
    co_return std::move(*token);
  co_return fail("Die Workspace-Sitzung konnte nicht erneuert werden.");
}

async::Task<bool> invalidate_rejected_workspace_lease(WorkspaceLeaseState& state,
                                                      std::string workspace_id,
                                                      std::string rejected) {
  auto exchange = co_await state.exchange_lock->lock();
  bool removed = false;
  {
    auto leases = co_await state.leases->lock();
    // The token is compared as well as the id: if a request sent with token A is rejected after
    // token B was cached, B stays, the workspace is not marked and the result is false.
    if (auto found = leases->find(workspace_id);
        found != leases->end() && found->second.access_token == rejected) {
      leases->erase(found);
      removed = true;
    }
  }
  // exchange_lock is still held, so no new lease can be stored between the removal and the mark.
  if (removed) {
    auto invalidated = co_await state.invalidated_workspaces->lock();
    invalidated->insert(workspace_id);
  }
  co_return removed;
}

async::Task<void> clear_workspace_leases(WorkspaceLeaseState& state) {
  // Waits for a running exchange to finish, so that its lease cannot be stored after the tables
  // were emptied.
  auto exchange = co_await state.exchange_lock->lock();
  co_await clear_workspace_leases_locked(state);
}

}  // namespace tavelo::workspaces

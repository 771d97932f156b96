#include "auth/session_commands.h"

#include "auth/keyring.h"
#include "auth/session_texts.h"
#include "auth/tokens.h"
#include "automation/automation_revoke.h"
#include "workspaces/workspace_leases_clear.h"

namespace tavelo::auth {

namespace {

async::Task<void> sign_out_at_backend(const SessionServices& services, TokenState tokens,
                                      std::string installation) {
  std::string method = "DELETE";
  std::string push_path = "/api/mobile/devices/" + installation + "/push";
  (void)co_await send_json(services, std::move(method), std::move(push_path), std::nullopt,
                           tokens.access_token);
  OrderedJson ordered = OrderedJson::object();
  ordered["installationId"] = installation;
  ordered["refreshToken"] = tokens.refresh_token;
  ordered["revokeAllForInstallation"] = true;
  // The three keys already stand in byte order, so the sorted body keeps them as listed.
  std::optional<Json> body = Json::parse(ordered.dump());
  method = "POST";
  std::string logout_path = "/api/mobile/auth/logout";
  (void)co_await send_json(services, std::move(method), std::move(logout_path), std::move(body),
                           tokens.access_token);
}

}  // namespace

async::Task<Result<AuthSnapshot>> auth_status(const DesktopAuthState& state) {
  auto tokens = co_await ensure_tokens(state);
  if (!tokens) {
    if (tokens.error() == kSessionExpiredText || tokens.error() == kNoStoredSessionText)
      co_return AuthSnapshot{};
    co_return tokens.failure();
  }
  co_return co_await snapshot(state, std::move(tokens).value());
}

async::Task<Result<void>> auth_logout(DesktopAuthState& state, SignInScope scope) {
  // The lifecycle lock stays held until the session is gone, so an enable queued behind the
  // revoke cannot leave a grant that outlives the logout.
  auto lifecycle = co_await scope.automation.lifecycle_lock.lock();
  (void)co_await automation::revoke_grant_locked(scope.automation);
  auto exchange = co_await scope.workspaces.exchange_lock->lock();
  auto gate = co_await state.refresh_lock->lock();

  std::optional<TokenState> held;
  {
    auto slot = co_await state.auth_state->lock();
    held = slot->tokens;
  }
  if (held) {
    auto installation = co_await installation_id(state);
    if (!installation) co_return installation.failure();
    co_await sign_out_at_backend(*state.services, *held, *installation);
  }
  {
    auto slot = co_await state.auth_state->lock();
    slot->tokens.reset();
  }
  co_await workspaces::clear_workspace_leases_locked(scope.workspaces);
  auto entry = co_await keyring_entry(state, kRefreshTokenAccount);
  if (!entry) co_return entry.failure();
  (void)co_await entry->remove();
  co_return Result<void>();
}

}  // namespace tavelo::auth

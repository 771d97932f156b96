#include "auth/session_commands.h"

#include "auth/keyring.h"
#include "auth/session_keeping.h"
#include "auth/session_texts.h"
#include "auth/tokens.h"
#include "automation/automation_revoke.h"
#include "workspaces/workspace_leases_clear.h"

namespace tavelo::auth {

namespace {

// Revokes the session's refresh token; `access_token` is the bearer when one is held.
async::Task<void> revoke_at_backend(const SessionServices& services, std::string refresh_token,
                                    std::string installation,
                                    std::optional<std::string> access_token) {
  OrderedJson ordered = OrderedJson::object();
  ordered["installationId"] = installation;
  ordered["refreshToken"] = refresh_token;
  ordered["revokeAllForInstallation"] = true;
  // The three keys already stand in byte order, so the sorted body keeps them as listed.
  std::optional<Json> body = Json::parse(ordered.dump());
  std::string method = "POST";
  std::string logout_path = "/api/mobile/auth/logout";
  (void)co_await send_json(services, std::move(method), std::move(logout_path), std::move(body),
                           std::move(access_token));
}

async::Task<void> sign_out_at_backend(const SessionServices& services, TokenState tokens,
                                      std::string installation) {
  std::string method = "DELETE";
  std::string push_path = "/api/mobile/devices/" + installation + "/push";
  (void)co_await send_json(services, std::move(method), std::move(push_path), std::nullopt,
                           tokens.access_token);
  co_await revoke_at_backend(services, std::move(tokens.refresh_token), std::move(installation),
                             std::move(tokens.access_token));
}

// The session's refresh token when no pair is in memory: the one the keychain has not taken
// yet, or the one an earlier run stored. A keychain that cannot be read here is left to the
// deletion step.
async::Task<std::optional<std::string>> stored_refresh_token(const DesktopAuthState& state) {
  auto stored = co_await refresh_token_to_send(state);
  if (!stored || !*stored || (*stored)->empty()) co_return std::nullopt;
  co_return std::move(**stored);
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
  std::optional<std::string> stored;
  if (!held) stored = co_await stored_refresh_token(state);
  if (held) {
    auto installation = co_await installation_id(state);
    if (!installation) co_return installation.failure();
    co_await sign_out_at_backend(*state.services, *held, *installation);
  } else if (stored) {
    // Right after start-up only the stored refresh token exists: it is revoked too, without a
    // bearer, since no access token was ever fetched for it.
    auto installation = co_await installation_id(state);
    if (!installation) co_return installation.failure();
    co_await revoke_at_backend(*state.services, std::move(*stored), std::move(*installation),
                               std::nullopt);
  }
  co_await drop_session_tokens(state);
  co_await workspaces::clear_workspace_leases_locked(scope.workspaces);
  auto entry = co_await keyring_entry(state, kRefreshTokenAccount);
  if (!entry) co_return entry.failure();
  (void)co_await delete_refresh_credential(state);
  co_return Result<void>();
}

}  // namespace tavelo::auth

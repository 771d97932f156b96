/*
 * Hands out the session's tokens and renews them when they are due. A fresh pair comes straight
 * from the shared slot; otherwise refresh_tokens sends the refresh token and puts the new pair in
 * the slot. The refresh gate lets one renewal run at a time and is taken before the slot's lock,
 * which is held only for short reads and writes, never during a request.
 */
#include "auth/tokens.h"

#include "auth/keyring.h"
#include "auth/mobile_api.h"
#include "auth/session_keeping.h"
#include "auth/session_texts.h"
#include "auth/token_response.h"

namespace tavelo::auth {

namespace {

// Returns a copy, so callers can check it and go on to a request without holding the slot.
async::Task<std::optional<TokenState>> copy_slot(const DesktopAuthState& state) {
  auto locked = co_await state.auth_state->lock();
  co_return locked->tokens;
}

Json refresh_body(const std::string& installation, const std::string& refresh_token) {
  return Json{{"appVersion", "0.1.104"},
              {"buildNumber", "0.1.104"},
              {"deviceId", installation},
              {"deviceModel", "Desktop"},
              {"deviceName", "Tavelo Desktop"},
              {"installationId", installation},
              {"locale", "de-DE"},
              {"osVersion", "macos"},
              {"platform", "macos"},
              {"pushEnvironment", "production"},
              {"refreshToken", refresh_token}};
}

}  // namespace

// The check without the gate lets callers with a fresh pair pass while a refresh is running.
async::Task<Result<TokenState>> ensure_tokens(const DesktopAuthState& state) {
  auto current = co_await copy_slot(state);
  if (current && is_fresh(*current, std::chrono::steady_clock::now()))
    co_return std::move(*current);
  co_return co_await refresh_tokens(state);
}

async::Task<Result<TokenState>> refresh_tokens(const DesktopAuthState& state) {
  auto gate = co_await state.refresh_lock->lock();
  // Read again behind the gate: of two callers with a stale pair, the first renews it and the
  // second finds the fresh one here and sends nothing.
  auto current = co_await copy_slot(state);
  if (current && is_fresh(*current, std::chrono::steady_clock::now()))
    co_return std::move(*current);

  // Never one the service has rotated: while the keychain refuses the newest, that is sent.
  auto stored = co_await refresh_token_to_send(state);
  if (!stored) co_return stored.failure();
  if (!*stored) co_return fail(kNoStoredSessionText);
  auto installation = co_await installation_id(state);
  if (!installation) co_return installation.failure();

  const auto services = state.services;
  std::optional<Json> body = refresh_body(*installation, **stored);
  std::string method = "POST";
  std::string path = "/api/mobile/auth/refresh";
  ApiResult reply = co_await send_json(*services, std::move(method), std::move(path),
                                       std::move(body), std::nullopt);
  if (auto* error = std::get_if<ApiError>(&reply)) {
    // Other errors leave the slot and the stored refresh token as they are, so a later call can
    // try again.
    if (!error->unauthorized()) co_return fail(error->message());
    // The service has rejected the refresh token itself, so the pair, a token still waiting for
    // the keychain and the stored one are all given up.
    co_await drop_session_tokens(state);
    (void)co_await delete_refresh_credential(state);
    co_return fail(kSessionExpiredText);
  }
  auto response = read_token_response(std::get<Json>(reply));
  if (!response) {
    co_return fail("Die erneuerte Desktop-Sitzung ist unvollständig: " + response.error());
  }
  auto tokens = co_await store_tokens(state, std::move(response).value());
  {
    // store_tokens locks the slot on its own and leaves the pair to its caller, so the slot is
    // filled only after it returns.
    auto locked = co_await state.auth_state->lock();
    locked->tokens = tokens;
  }
  co_return tokens;
}

async::Task<void> clear_rejected_access_token(const DesktopAuthState& state, std::string rejected) {
  auto locked = co_await state.auth_state->lock();
  // The comparison protects a newer pair: if A was rejected but another task has meanwhile put B
  // in the slot, B stays.
  if (locked->tokens && locked->tokens->access_token == rejected) locked->tokens.reset();
}

async::Task<Result<std::string>> identity_access_token(const DesktopAuthState& state) {
  auto tokens = co_await ensure_tokens(state);
  if (!tokens) co_return tokens.failure();
  co_return std::move(tokens->access_token);
}

// If the slot already holds a fresh pair with another access token, refresh_tokens returns that
// one without a request.
async::Task<Result<std::string>> refresh_identity_access_token(const DesktopAuthState& state,
                                                               std::string rejected) {
  co_await clear_rejected_access_token(state, std::move(rejected));
  auto tokens = co_await refresh_tokens(state);
  if (!tokens) co_return tokens.failure();
  co_return std::move(tokens->access_token);
}

}  // namespace tavelo::auth

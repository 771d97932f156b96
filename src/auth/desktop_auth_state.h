#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "async/async_mutex.h"
#include "auth/session_services.h"
#include "json/json.h"

namespace tavelo::auth {

// The signed-in session's tokens; the access token's expiry is local and monotonic.
struct TokenState {
  std::string access_token;
  std::string refresh_token;
  std::chrono::steady_clock::time_point expires_at;
  Json session;  // as the token reply gave it, null included
};

// Fresh means more than 60 s of life left; every reader of the slot uses this one rule.
[[nodiscard]] inline bool is_fresh(const TokenState& tokens,
                                   std::chrono::steady_clock::time_point now) {
  return tokens.expires_at > now + std::chrono::seconds(60);
}

// The service's newest refresh token while the keychain refuses to store it, and why (a
// sentence for the window). Refreshes send it in place of the stored one, which the service
// has rotated meanwhile; it is stored as soon as the keychain takes it.
struct UnstoredRefreshToken {
  std::string token;
  std::string failure;
};

struct AuthState {
  std::optional<TokenState> tokens;
  bool login_in_progress = false;
  // Both changed only with the refresh gate held, like the keychain entry they stand for.
  std::optional<UnstoredRefreshToken> unstored;
  // What the keychain still holds after it refused to replace or remove it: a token the
  // service has rotated or ended. It counts as removed for the run and is never sent.
  std::optional<std::string> removed_refresh_token;
  // A task retries storing `unstored` until the keychain takes it.
  bool store_retry_running = false;
};

// The session: a token slot, and a refresh gate that serialises refresh and logout. The gate
// is always taken before the slot; the slot is never held across network or keychain work.
struct DesktopAuthState {
  std::shared_ptr<async::Mutex<AuthState>> auth_state = std::make_shared<async::Mutex<AuthState>>();
  std::shared_ptr<async::AsyncMutex> refresh_lock = std::make_shared<async::AsyncMutex>();
  // Serialises the creation of the account-deletion receipt, so two deletions name one
  // operation; taken by nothing else and never with another lock.
  std::shared_ptr<async::AsyncMutex> deletion_receipt_lock = std::make_shared<async::AsyncMutex>();
  // Serialises reading and making the installation id, so two first requests cannot store two
  // ids. The id is read from the keychain at every call, never kept in memory: an entry removed
  // meanwhile is made again and a locked keychain is reported. Held across its own keychain work
  // only, never with another lock inside it.
  std::shared_ptr<async::AsyncMutex> installation_lock = std::make_shared<async::AsyncMutex>();
  // Installed once at start-up, before any command runs; read-only afterwards.
  std::shared_ptr<const SessionServices> services;
};

}  // namespace tavelo::auth

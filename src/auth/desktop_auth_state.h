#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "async/async_mutex.h"
#include "json/json.h"

namespace tavelo::auth {

// The signed-in session's tokens; the access token's expiry is local and monotonic.
struct TokenState {
  std::string access_token;
  std::string refresh_token;
  std::chrono::steady_clock::time_point expires_at;
  Json session;
};

struct AuthState {
  std::optional<TokenState> tokens;
  bool login_in_progress = false;
};

// The session: a token slot, and a refresh gate that serialises refresh and logout.
struct DesktopAuthState {
  std::shared_ptr<async::Mutex<AuthState>> state = std::make_shared<async::Mutex<AuthState>>();
  std::shared_ptr<async::AsyncMutex> refresh_lock = std::make_shared<async::AsyncMutex>();
};

}  // namespace tavelo::auth

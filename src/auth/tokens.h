#pragma once

#include <string>

#include "auth/desktop_auth_state.h"
#include "common/result.h"

namespace tavelo::auth {

// A copy of the slot's pair when it is fresh; otherwise what refresh_tokens gives.
[[nodiscard]] async::Task<Result<TokenState>> ensure_tokens(const DesktopAuthState& state);

// Under the refresh gate: the slot's pair if another caller made it fresh meanwhile, else a
// new pair from the stored refresh token. A 401 on the refresh ends the session.
[[nodiscard]] async::Task<Result<TokenState>> refresh_tokens(const DesktopAuthState& state);

// Empties the slot only if it still holds exactly this access token.
[[nodiscard]] async::Task<void> clear_rejected_access_token(const DesktopAuthState& state,
                                                            std::string rejected);

// The access token towards the workspace API.
[[nodiscard]] async::Task<Result<std::string>> identity_access_token(const DesktopAuthState& state);
[[nodiscard]] async::Task<Result<std::string>> refresh_identity_access_token(
    const DesktopAuthState& state, std::string rejected);

}  // namespace tavelo::auth

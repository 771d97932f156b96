#pragma once

#include "auth/sign_in.h"

namespace tavelo::auth {

// Signed in (with delegations) or the signed-out snapshot; refreshes when the token is due.
[[nodiscard]] async::Task<Result<AuthSnapshot>> auth_status(const DesktopAuthState& state);

// Ends everything bound to the session on this machine: the automation grant, the device's
// push registration and the session at the backend, the tokens, the workspace session and the
// stored refresh token.
[[nodiscard]] async::Task<Result<void>> auth_logout(DesktopAuthState& state, SignInScope scope);

}  // namespace tavelo::auth

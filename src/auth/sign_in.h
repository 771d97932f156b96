#pragma once

#include <chrono>
#include <string>

#include "auth/desktop_auth_state.h"
#include "auth/mobile_api.h"
#include "automation/automation_state.h"
#include "common/result.h"
#include "json/json.h"
#include "lib/app_handle.h"
#include "workspaces/workspace_lease_state.h"

namespace tavelo::auth {

// The sign-in and status result for the front end.
struct AuthSnapshot {
  bool authenticated = false;
  Json session;                      // null when there is none
  Json delegations = Json::array();  // passed on unchanged
  // Why the keychain does not hold the session, which then lasts only for this run.
  std::optional<std::string> keychain_failure = std::nullopt;
};

// {"authenticated", "session", "delegations"} in that order, then "keychainFailure" while the
// keychain does not hold the session.
[[nodiscard]] OrderedJson to_json(const AuthSnapshot& snapshot);

// What a sign-in clears of the previous session before it stores its own.
struct SignInScope {
  automation::AutomationState& automation;
  workspaces::WorkspaceLeaseState& workspaces;
};

inline constexpr std::chrono::seconds kSignInTimeLimit{1800};

// The producer delegations the backend lists; anything but {"delegations": [...]} is none.
[[nodiscard]] async::Task<ApiResult> fetch_delegations(const DesktopAuthState& state,
                                                       std::string access_token);

// Builds the snapshot of `tokens`, refreshing once when the backend rejects the access token.
[[nodiscard]] async::Task<Result<AuthSnapshot>> snapshot(const DesktopAuthState& state,
                                                         TokenState tokens);

// The sign-in proper: browser, loopback callback, code exchange, stored session.
[[nodiscard]] async::Task<Result<AuthSnapshot>> login_inner(
    AppHandle& app, DesktopAuthState& state, SignInScope scope,
    std::chrono::steady_clock::duration time_limit = kSignInTimeLimit);

// One sign-in at a time; a second one is refused while the first runs.
[[nodiscard]] async::Task<Result<AuthSnapshot>> auth_login(
    AppHandle& app, DesktopAuthState& state, SignInScope scope,
    std::chrono::steady_clock::duration time_limit = kSignInTimeLimit);

}  // namespace tavelo::auth

/*
 * Sets up what the workspace tests share: a local HTTPS server, an in-memory keychain, a runtime,
 * a signed-in auth state and a lease state with no workspace selected. Tests register routes on
 * the server, push coroutines through run and then look at the recorded requests.
 */
#pragma once

#include <memory>
#include <string>

#include "auth/desktop_auth_state.h"
#include "auth/keyring.h"
#include "support/https_fixture.h"
#include "support/memory_keychain.h"
#include "support/run_task.h"
#include "workspaces/request_backoff.h"
#include "workspaces/workspace_lease_state.h"

namespace tavelo::workspaces::testing {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;

inline const char* kWorkspace = "ws-alpha";
inline const char* kSessionPath = "/api/workspaces/v1/ws-alpha/session";

// The token is pasted in unescaped, so it must not contain quotes or backslashes. The "extra"
// field checks that unknown keys are ignored.
inline std::string session_reply(const std::string& token) {
  return R"({"accessToken":")" + token +
         R"(","expiresAtUtc":"2030-01-01T00:00:00Z","access":{"membershipId":"m-1","workspaceId":"ws-alpha","userId":"u-1"},"extra":1})";
}

// A signed-in session with identity token "identity-1", the in-memory keychain and the local
// HTTPS fixture standing in for the workspace API, the mobile backend and the storage host.
class WorkspaceTest : public ::testing::Test {
 protected:
  WorkspaceTest() {
    // The backoff belongs to the process, not to this object, so a 429 from an earlier test would
    // otherwise still pause requests here.
    run(reset_request_backoff());
    auth.services = std::make_shared<auth::SessionServices>(auth::SessionServices{
        os::KeychainAccess(keychain, runtime.blocking_executor()),
        http::ClientFactory(runtime.executor(), fixture.transport()), auth::MobileApiSettings{}});
    keychain->set(auth::kKeychainService, auth::kRefreshTokenAccount, "refresh-1");
    fixture.route(
        "POST", "/api/mobile/auth/refresh",
        FixtureResponse::json(
            200,
            R"({"accessToken":"identity-2","refreshToken":"refresh-2","expiresInSeconds":3600,"session":null})"));
    // The token is good for an hour, so requests carry identity-1 until a 401 forces a refresh,
    // which the route above answers with identity-2.
    run([](auth::DesktopAuthState& s) -> async::Task<void> {
      auto locked = co_await s.auth_state->lock();
      locked->tokens =
          auth::TokenState{"identity-1", "refresh-1",
                           std::chrono::steady_clock::now() + std::chrono::hours(1), Json(nullptr)};
    }(auth));
  }

  template <class T>
  T run(async::Task<T> task) {
    return tavelo::testing::run_task(runtime, std::move(task));
  }

  // Registering again replaces the earlier answer, so a test can change the lease halfway through.
  void route_session(const std::string& token) {
    fixture.route("POST", kSessionPath, FixtureResponse::json(200, session_reply(token)));
  }

  // Members are destroyed in reverse order, so the lease and auth states go before the runtime,
  // keychain and server that the auth services were built from.
  tavelo::testing::HttpsFixture fixture{{"api.tavelo.app", "workspaces.tavelo.app",
                                         "tavelo-workspaces.s3.eu-central-1.amazonaws.com"}};
  std::shared_ptr<tavelo::testing::MemoryKeychain> keychain =
      std::make_shared<tavelo::testing::MemoryKeychain>();
  async::Runtime runtime;
  auth::DesktopAuthState auth;
  WorkspaceLeaseState leases;
};

}  // namespace tavelo::workspaces::testing

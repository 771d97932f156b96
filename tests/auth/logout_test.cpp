/*
 * Pins down what signing out sends, what it erases and what stays when a step fails. Logout
 * revokes the automation grant, reads the installation id, tells the backend and then clears the
 * session and workspace state; the tests make one of these steps fail or stall and look at the
 * slot, the keychain and the recorded requests. Status queries and the grant's own revocation are
 * covered too, as they work on the same state. Injected keychain errors have to be lifted before
 * the keychain is read back.
 */
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <future>

#include "auth/keyring.h"
#include "auth/session_commands.h"
#include "automation/automation_revoke.h"
#include "service_paths.h"
#include "sign_in_fixture.h"

namespace tavelo::auth {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::kTokenReply;
using testing::SignInTest;

using testing::kDelegationsPath;
using testing::kRefreshPath;

class Logout : public SignInTest {
 public:
  // Puts something into each place that workspace_session_empty() looks at, and stores the
  // credential as well. Without this, the checks after logout would pass on a fresh fixture and
  // prove nothing.
  void fill_workspace_session() {
    // The fixture comes in as a parameter because a coroutine copies its parameters into its own
    // frame, while captures would stay in the lambda object and end with it.
    run([](Logout* self) -> async::Task<void> {
      // Named guards: g++ 12 breaks temporaries built inside a co_await expression.
      auto leases = co_await self->workspaces.leases->lock();
      (*leases)["w1"] = workspaces::WorkspaceLease();
      // Each guard is released before the next lock is awaited, so no two are held at once and
      // their order does not matter.
      leases.unlock();
      auto invalidated = co_await self->workspaces.invalidated_workspaces->lock();
      invalidated->insert("w2");
      invalidated.unlock();
      auto selected = co_await self->workspaces.selected_workspace->lock();
      *selected = "w1";
      selected.unlock();
      auto grant = co_await self->automation.grant.lock();
      auto watch = async::make_watch(false);
      grant->emplace(automation::Grant{"g1", "w1", "m1", {}, {}, std::move(watch.first), 0});
    }(this));
    keychain->set(automation::kCredentialKeychainService, automation::kCredentialKeychainAccount,
                  "credential");
  }
  bool workspace_session_empty() {
    return run([](Logout* self) -> async::Task<bool> {
      // The && chain stops at the first place that still holds something. The guards are
      // temporaries of one full expression, so those already taken stay locked until the whole
      // result is known.
      co_return (co_await self->workspaces.leases->lock())->empty() &&
          (co_await self->workspaces.invalidated_workspaces->lock())->empty() &&
          !*(co_await self->workspaces.selected_workspace->lock()) &&
          !*(co_await self->automation.grant.lock());
    }(this));
  }
};

TEST_F(Logout, SignsOutAtTheBackendWithTheHeldTokenThenClearsEverything) {
  // Five seconds past its expiry. Logout still sends this token as the bearer and does not refresh
  // first, as the two recorded requests show.
  put_in_slot(pair("expired-access", std::chrono::seconds(-5)));
  store_refresh_token("refresh-1");
  fill_workspace_session();
  // A refusal by the backend must not keep the session alive here: the result is still ok, and the
  // local state is cleared all the same.
  fixture.route("POST", "/api/mobile/auth/logout", FixtureResponse::json(401, "{}"));

  auto done = run(auth_logout(state, scope()));
  ASSERT_TRUE(done.ok()) << done.error();
  const auto seen = fixture.requests();
  ASSERT_EQ(seen.size(), 2u);
  // Can be read back after logout because the installation id belongs to the device, not to the
  // session, and is left in place.
  const auto id = keychain->get(kKeychainService, kInstallationIdAccount);
  EXPECT_EQ(seen[0].method + " " + seen[0].path, "DELETE /api/mobile/devices/" + *id + "/push");
  EXPECT_EQ(seen[1].method + " " + seen[1].path, "POST /api/mobile/auth/logout");
  EXPECT_EQ(seen[1].body, R"({"installationId":")" + *id +
                              R"(","refreshToken":"refresh-1","revokeAllForInstallation":true})");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer expired-access");
  EXPECT_FALSE(slot());
  EXPECT_FALSE(stored_refresh_token());
  EXPECT_TRUE(workspace_session_empty());
  EXPECT_FALSE(keychain->get(automation::kCredentialKeychainService,
                             automation::kCredentialKeychainAccount));
  EXPECT_TRUE(keychain->get(kKeychainService, kInstallationIdAccount));

  // Again, with nothing in memory: nothing is sent.
  ASSERT_TRUE(run(auth_logout(state, scope())).ok());
  EXPECT_EQ(fixture.requests().size(), 2u);
}

TEST_F(Logout, OnlyAStoredRefreshTokenIsRevokedAtTheBackendWithoutABearer) {
  store_refresh_token("stored-refresh");
  fixture.route("POST", "/api/mobile/auth/logout", FixtureResponse::json(200, "{}"));

  ASSERT_TRUE(run(auth_logout(state, scope())).ok());
  const auto seen = fixture.requests();
  // One request instead of two: with no access token in memory the push removal is left out, and
  // the stored token is revoked without being exchanged for a new pair.
  ASSERT_EQ(seen.size(), 1u);
  const auto id = keychain->get(kKeychainService, kInstallationIdAccount);
  EXPECT_EQ(seen[0].method + " " + seen[0].path, "POST /api/mobile/auth/logout");
  EXPECT_EQ(seen[0].body,
            R"({"installationId":")" + *id +
                R"(","refreshToken":"stored-refresh","revokeAllForInstallation":true})");
  EXPECT_FALSE(seen[0].header("Authorization"));
  EXPECT_FALSE(stored_refresh_token());
}

TEST_F(Logout, HoldsTheAutomationLifecycleAndWorkspaceLocksUntilTheSessionIsGone) {
  put_in_slot(pair("access-1", std::chrono::seconds(600)));
  // Two signals in opposite directions. "reached" tells the test that logout is inside its backend
  // call, and "release" lets the handler answer. Probing the locks before the first could catch
  // logout before it has taken them; waiting for logout before the second would never end.
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> reached;
  fixture.route("POST", "/api/mobile/auth/logout", [&](const FixtureRequest&) {
    reached.set_value();
    released.wait();
    return FixtureResponse::json(200, "{}");
  });
  // start() returns a future, where run() would block this thread until logout is done and leave
  // nobody to probe the locks.
  auto logout = start(auth_logout(state, scope()));
  reached.get_future().wait();
  // While logout talks to the backend, no grant can be enabled, no lease exchanged and no
  // refresh started.
  EXPECT_FALSE(automation.lifecycle_lock.try_lock());
  EXPECT_FALSE(workspaces.exchange_lock->try_lock());
  EXPECT_FALSE(state.refresh_lock->try_lock());
  release.set_value();
  ASSERT_TRUE(logout.get()->ok());
  EXPECT_TRUE(automation.lifecycle_lock.try_lock());
  EXPECT_TRUE(workspaces.exchange_lock->try_lock());
  EXPECT_TRUE(state.refresh_lock->try_lock());
}

TEST_F(Logout, AFailedInstallationIdLeavesTheSessionButTheGrantStaysRevoked) {
  put_in_slot(pair("access-1", std::chrono::seconds(600)));
  store_refresh_token("refresh-1");
  fill_workspace_session();
  // Makes the installation id unreadable. The intact slot and the empty request list show that
  // logout gives up before it contacts the backend; the missing grant shows that the revocation
  // had already happened.
  keychain->read_error = "locked";
  auto done = run(auth_logout(state, scope()));
  ASSERT_FALSE(done.ok());
  EXPECT_TRUE(done.error().starts_with("Gerätekennung konnte nicht gelesen werden"))
      << done.error();
  EXPECT_TRUE(slot());
  // Lifted first, because the refresh token is read back through the same keychain.
  keychain->read_error.reset();
  EXPECT_EQ(stored_refresh_token(), "refresh-1");
  EXPECT_FALSE(run([](Logout* self) -> async::Task<bool> {
    co_return (co_await self->automation.grant.lock())->has_value();
  }(this)));
  EXPECT_EQ(fixture.requests().size(), 0u);
}

TEST_F(Logout, StatusAnswersSignedOutOnlyForTheTwoSessionTexts) {
  const std::string signed_out = R"({"authenticated":false,"session":null,"delegations":[]})";
  auto nothing = run(auth_status(state));
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(to_json(*nothing).dump(), signed_out);

  store_refresh_token("refresh-1");
  fixture.route("POST", kRefreshPath, FixtureResponse::json(401, "{}"));
  auto rejected = run(auth_status(state));
  ASSERT_TRUE(rejected.ok());
  EXPECT_EQ(to_json(*rejected).dump(), signed_out);

  // Stored again so that the 503 case has a token to send, whatever the 401 did to the one before.
  store_refresh_token("refresh-1");
  fixture.route("POST", kRefreshPath, FixtureResponse::json(503, R"({"detail":"down"})"));
  auto unreachable = run(auth_status(state));
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error(), "down");

  // No token is stored again here: an outage leaves the session usable, unlike a 401, so this
  // status call can still refresh.
  fixture.route("POST", kRefreshPath, FixtureResponse::json(200, kTokenReply));
  // An object where a list is expected counts as no delegations and does not fail the status.
  fixture.route("GET", kDelegationsPath, FixtureResponse::json(200, R"({"delegations":{}})"));
  auto refreshed = run(auth_status(state));
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(to_json(*refreshed).dump(),
            R"({"authenticated":true,"session":{"user":"u1"},"delegations":[]})");
}

TEST_F(Logout, RevokeReportsAKeychainThatCannotBeOpened) {
  fill_workspace_session();
  // Failing to open the keychain and failing to remove the entry give different texts, and only
  // the second says that access has been revoked. Neither passes on the keychain's own words. Once
  // both errors are lifted, a further call succeeds, so a failed revoke can be repeated.
  keychain->open_error = "no secret service";
  auto revoked = run(automation::tavelo_automation_revoke(automation));
  ASSERT_FALSE(revoked.ok());
  EXPECT_EQ(revoked.error(), "System credential storage is unavailable.");
  keychain->open_error.reset();
  keychain->remove_error = "denied";
  revoked = run(automation::tavelo_automation_revoke(automation));
  ASSERT_FALSE(revoked.ok());
  EXPECT_EQ(revoked.error(), "The local credential could not be removed; access has been revoked.");
  keychain->remove_error.reset();
  EXPECT_TRUE(run(automation::tavelo_automation_revoke(automation)).ok());  // nothing stored
}

}  // namespace
}  // namespace tavelo::auth

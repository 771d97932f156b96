/*
 * Follows a workspace lease through its life: selecting a workspace exchanges the identity token
 * for a lease, token requests are then served from the lease table, and a rejection or a clear
 * ends that until the next selection. The request counts matter as much as the results, since they
 * show whether an answer came from the table or from a new exchange. The session route is swapped
 * during a test to make a later exchange behave differently.
 */
#include "workspaces/workspace_leases.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "workspace_fixture.h"
#include "workspaces/workspace_request.h"

namespace tavelo::workspaces {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::kSessionPath;
using testing::kWorkspace;

class Leases : public testing::WorkspaceTest {
 protected:
  Result<WorkspaceSessionSummary> select(std::string id) {
    return run(exchange_workspace_lease(leases, auth, std::move(id)));
  }
  // Relies on an earlier selection: for a workspace that is not the active one it returns an error
  // instead of starting an exchange.
  Result<std::string> token(std::string id = kWorkspace) {
    return run(ensure_workspace_access_token(leases, auth, std::move(id)));
  }
};

TEST_F(Leases, SelectionAnswersTheSummaryAndHandsOutTheCachedToken) {
  route_session(" lease-1 ");
  auto summary = select(kWorkspace);
  ASSERT_TRUE(summary.ok()) << summary.error();
  // The summary carries neither the access token nor the unknown "extra" field.
  EXPECT_EQ(
      to_json(*summary).dump(),
      R"({"expiresAtUtc":"2030-01-01T00:00:00Z","access":{"membershipId":"m-1","userId":"u-1","workspaceId":"ws-alpha"}})");
  EXPECT_EQ(*token(), " lease-1 ");  // stored as received
  // Still one exchange after the token call above, so that token came from the table.
  EXPECT_EQ(fixture.count("POST", kSessionPath), 1u);
  EXPECT_EQ(fixture.requests().back().header("Authorization"), "Bearer identity-1");
  EXPECT_EQ(token("ws-beta").error(),
            "Der Workspace ist nicht mehr aktiv. Bitte Workspace erneut auswählen.");
}

TEST_F(Leases, TwentyConcurrentRequestsCauseOneExchange) {
  route_session("lease-1");
  ASSERT_TRUE(select(kWorkspace).ok());
  run(clear_workspace_leases(leases));
  ASSERT_TRUE(select(kWorkspace).ok());
  // Drop the lease so that every task has to find it missing.
  run([](WorkspaceLeaseState& s) -> async::Task<void> {
    // Emptying the table leaves the workspace selected. clear_workspace_leases would end the
    // selection too, and the token calls would then fail instead of exchanging.
    auto table = co_await s.leases->lock();
    table->clear();
  }(leases));
  fixture.route("POST", kSessionPath, [](const FixtureRequest&) {
    // The delay holds the first exchange open while the other threads arrive and find no lease
    // either.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return FixtureResponse::json(200, testing::session_reply("lease-2"));
  });
  std::vector<std::future<Result<std::string>>> results;
  for (int i = 0; i < 20; ++i) {
    results.push_back(std::async(std::launch::async, [this] { return token(); }));
  }
  for (auto& r : results) EXPECT_EQ(*r.get(), "lease-2");
  // If each task did its own exchange, this would be 22.
  EXPECT_EQ(fixture.count("POST", kSessionPath), 3u);  // two selections and one exchange
}

TEST_F(Leases, ARejectedTokenMarksTheWorkspaceUntilItIsSelectedAgain) {
  route_session("lease-1");
  ASSERT_TRUE(select(kWorkspace).ok());
  // The rejected token is not the stored one. A late 401 for an old token must not throw away a
  // newer lease.
  EXPECT_FALSE(run(invalidate_rejected_workspace_lease(leases, kWorkspace, "older")));
  EXPECT_TRUE(run(invalidate_rejected_workspace_lease(leases, kWorkspace, "lease-1")));
  // The first rejection already took the lease, so a repeat reports that nothing changed.
  EXPECT_FALSE(run(invalidate_rejected_workspace_lease(leases, kWorkspace, "lease-1")));
  EXPECT_EQ(token().error(), kInvalidatedText);
  fixture.route("POST", kSessionPath, FixtureResponse::json(500, "{}"));
  EXPECT_FALSE(select(kWorkspace).ok());
  EXPECT_EQ(token().error(), kInvalidatedText);  // a failed selection keeps the mark
  route_session("lease-2");
  ASSERT_TRUE(select(kWorkspace).ok());
  EXPECT_EQ(*token(), "lease-2");
}

TEST_F(Leases, ClearingEndsEveryTokenRequestUntilTheNextSelection) {
  route_session("lease-1");
  ASSERT_TRUE(select(kWorkspace).ok());
  run(clear_workspace_leases(leases));
  EXPECT_EQ(token().error(),
            "Der Workspace ist nicht mehr aktiv. Bitte Workspace erneut auswählen.");
}

// Two texts are kept apart: a reply with the wrong shape is incomplete, while a well-formed one
// whose token is blank, over 8192 characters or contains a line break holds no valid lease. A null
// access is accepted, but a missing one is not. An empty body reads as null and so counts as
// incomplete.
TEST_F(Leases, SessionRepliesThatHoldNoUsableLeaseAreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"accessToken":")" + std::string(8193, 't') + R"(","expiresAtUtc":"x","access":null})",
       "Die Workspace-Sitzung enthält keinen gültigen Lease."},
      {R"({"accessToken":"  ","expiresAtUtc":"x","access":null})",
       "Die Workspace-Sitzung enthält keinen gültigen Lease."},
      // the token goes into a header: a line break must not reach it
      {R"({"accessToken":"a\r\nX-Evil: 1","expiresAtUtc":"x","access":null})",
       "Die Workspace-Sitzung enthält keinen gültigen Lease."},
      {R"({"accessToken":"a","expiresAtUtc":5,"access":null})",
       "Die Workspace-Sitzung ist unvollständig."},
      {R"({"accessToken":"a","expiresAtUtc":"x"})", "Die Workspace-Sitzung ist unvollständig."},
      {"", "Die Workspace-Sitzung ist unvollständig."},
      // a repeated key is refused, not read as its last value, at any depth
      {R"({"accessToken":"  ","accessToken":"a","expiresAtUtc":"x","access":null})",
       "Die Workspace-Sitzung ist unvollständig."},
      {R"({"accessToken":"a","expiresAtUtc":"x","access":{"role":"member","role":"owner"}})",
       "Die Workspace-Sitzung ist unvollständig."},
  };
  for (const auto& [reply, text] : cases) {
    fixture.route("POST", kSessionPath, FixtureResponse::json(200, reply));
    auto result = select(kWorkspace);
    ASSERT_FALSE(result.ok()) << reply;
    EXPECT_EQ(result.error(), text) << reply;
  }
  // The reply may also be an array with the three fields in order. The expiry "x" passes here, so
  // selection asks for a string but does not check that it is a date.
  fixture.route("POST", kSessionPath, FixtureResponse::json(200, R"(["lease-a","x",null])"));
  EXPECT_TRUE(select(kWorkspace).ok());
  fixture.route("POST", kSessionPath,
                FixtureResponse::json(200, R"({"accessToken":")" + std::string(8192, 't') +
                                               R"(","expiresAtUtc":"x","access":null})"));
  EXPECT_TRUE(select(kWorkspace).ok());
}

TEST_F(Leases, TwoRejectionsOfTheIdentityTokenEndTheExchangeAfterOneRefresh) {
  fixture.route("POST", kSessionPath, FixtureResponse::json(401, "{}"));
  EXPECT_EQ(select(kWorkspace).error(), "Die Tavelo-Sitzung ist abgelaufen.");
  // One attempt with identity-1 and one with the refreshed identity-2. The second 401 ends the
  // exchange, so a server that keeps refusing cannot cause a loop.
  EXPECT_EQ(fixture.count("POST", kSessionPath), 2u);
  EXPECT_EQ(fixture.count("POST", "/api/mobile/auth/refresh"), 1u);
  EXPECT_EQ(fixture.requests().back().header("Authorization"), "Bearer identity-2");
  fixture.route("POST", kSessionPath, FixtureResponse::json(403, R"({"detail":"nein"})"));
  EXPECT_EQ(select(kWorkspace).error(), "[workspace-http-status:403] nein");
  // The count has not moved: a 403 is reported at once and does not trigger a refresh.
  EXPECT_EQ(fixture.count("POST", "/api/mobile/auth/refresh"), 1u);
}

}  // namespace
}  // namespace tavelo::workspaces

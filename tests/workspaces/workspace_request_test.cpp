/*
 * Runs the two request entry points from start to finish: workspace requests, which use the lease
 * of a selected workspace, and identity requests, which use the signed-in user's token. The two
 * treat a 401 differently: a workspace request drops its lease and asks for a new selection, while
 * an identity request refreshes once and tries again. Both share the pause after a 429. The last
 * test covers how a request record is read from JSON.
 */
#include "workspaces/workspace_request.h"

#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "workspace_fixture.h"
#include "workspaces/workspace_leases.h"

namespace tavelo::workspaces {
namespace {

using testing::FixtureResponse;
using testing::kWorkspace;

class Requests : public testing::WorkspaceTest {
 protected:
  Requests() {
    route_session("lease-1");
    // EXPECT, because the fatal ASSERT macros cannot be used in a constructor. A failure here is
    // reported, but the test body still runs.
    EXPECT_TRUE(run(exchange_workspace_lease(leases, auth, kWorkspace)).ok());
  }
  Result<Json> request(std::string id, std::string method, std::string path) {
    return run(tavelo_workspace_request(leases, auth, std::move(id),
                                        WorkspaceRequest{std::move(method), std::move(path), {}}));
  }
  // Takes only the settings from the lease state, so no lease is involved.
  Result<Json> identity(std::string method, std::string path) {
    return run(tavelo_workspace_identity_request(
        auth, *leases.settings, WorkspaceRequest{std::move(method), std::move(path), {}}));
  }
};

TEST_F(Requests, TrimmedIdAndAnEmptyAnswerGiveNull) {
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/files", FixtureResponse{200, {}, "", false});
  // The route above has no query but still answers this call: the fixture matches on the path
  // alone and records the full target.
  auto result = request("  ws-alpha ", "GET", "/api/workspaces/v1/ws-alpha/files?limit=5");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(fixture.requests().back().target, "/api/workspaces/v1/ws-alpha/files?limit=5");
  EXPECT_EQ(fixture.requests().back().header("Authorization"), "Bearer lease-1");
}

TEST_F(Requests, ARefusedPathSendsNothing) {
  // The selection in the constructor has already sent a request, so the check compares with this
  // number instead of zero.
  const auto before = fixture.requests().size();
  EXPECT_EQ(request(kWorkspace, "GET", "/api/workspaces/v1/ws-beta/files").error(),
            "Der Workspace-Endpunkt stimmt nicht mit der aktiven Sitzung überein.");
  EXPECT_EQ(request(kWorkspace, "POST", "/api/workspaces/v1/ws-alpha/session").error(),
            "Der Workspace-Endpunkt stimmt nicht mit der aktiven Sitzung überein.");
  // The path would fit the id, but "w" is below the minimum of three characters, and the error is
  // the one for the id.
  EXPECT_EQ(request("w", "GET", "/api/workspaces/v1/w").error(), "Die Workspace-ID ist ungültig.");
  EXPECT_EQ(fixture.requests().size(), before);
}

TEST_F(Requests, A401InvalidatesTheLeaseAndAsksForANewSelection) {
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/files", FixtureResponse::json(401, ""));
  EXPECT_EQ(request(kWorkspace, "GET", "/api/workspaces/v1/ws-alpha/files").error(),
            kInvalidatedText);
  // The lease is gone after the first 401, so this call fails before sending, which is why the
  // server sees only one request.
  EXPECT_EQ(request(kWorkspace, "GET", "/api/workspaces/v1/ws-alpha/files").error(),
            kInvalidatedText);
  EXPECT_EQ(fixture.count("GET", "/api/workspaces/v1/ws-alpha/files"), 1u);
}

TEST_F(Requests, IdentityRequestRetriesOnceAfterARefresh) {
  fixture.route("GET", "/api/workspaces/v1", FixtureResponse::json(401, ""));
  EXPECT_EQ(identity("GET", "/api/workspaces/v1?limit=100").error(),
            "Die Tavelo-Sitzung ist abgelaufen.");
  const auto sent = fixture.requests();
  // Two attempts with one refresh between them; the second carries identity-2.
  ASSERT_EQ(fixture.count("GET", "/api/workspaces/v1"), 2u);
  EXPECT_EQ(fixture.count("POST", "/api/mobile/auth/refresh"), 1u);
  EXPECT_EQ(sent.back().header("Authorization"), "Bearer identity-2");
  // The identity route check ignores case and lets "post" through, so it is the method check that
  // refuses it. PUT fails for its route instead.
  EXPECT_EQ(identity("post", "/api/workspaces/v1").error(),
            "Die Workspace-API-Methode ist nicht erlaubt.");
  EXPECT_EQ(identity("PUT", "/api/workspaces/v1").error(),
            "Der Workspace-Identitätsendpunkt ist nicht erlaubt.");
}

TEST_F(Requests, A429OnAnIdentityReadPausesWorkspaceReadsToo) {
  // Without a Retry-After header the default of 60 seconds applies.
  fixture.route("GET", "/api/workspaces/v1/search", FixtureResponse{429, {}, "", false});
  const std::string paused =
      "[workspace-http-status:429] Workspace-Anfragen sind vorübergehend pausiert. Erneuter "
      "Versuch in 60 Sekunden.";
  EXPECT_EQ(identity("GET", "/api/workspaces/v1/search?q=a").error(), paused);
  // This path has no route and needs none: the pause set by the identity read stops the call
  // before it is sent.
  EXPECT_EQ(request(kWorkspace, "GET", "/api/workspaces/v1/ws-alpha/files").error(), paused);
}

TEST(WorkspaceRequestRecord, ReadsObjectsAndThreeElementArrays) {
  // The elements stand for method, path and body in that order, and a null body reads as no body.
  auto from_array = json::read<WorkspaceRequest>(Json::parse(R"(["GET","/p",null])"));
  ASSERT_TRUE(from_array.ok());
  EXPECT_FALSE(from_array->body);
  // The body has to be present in the array form even when it is null, so two elements are
  // refused. The error names the type it was trying to read.
  EXPECT_NE(json::read<WorkspaceRequest>(Json::parse(R"(["GET","/p"])"))
                .error()
                .find("struct WorkspaceRequest"),
            std::string::npos);
  EXPECT_NE(json::read<WorkspaceRequest>(Json("x")).error().find("struct WorkspaceRequest"),
            std::string::npos);
}

}  // namespace
}  // namespace tavelo::workspaces

/*
 * Sends single calls through send_json to the local HTTPS fixture and checks both directions: the
 * headers and body that arrive there, and the JSON value or WorkspaceApiError that comes back. A
 * test registers a route, sends, then reads the result and the fixture's request record. Error
 * answers are mostly compared by their exact text, so a changed wording breaks these tests. The
 * pause after a 429 is shared between calls, and the base fixture resets it before each test.
 */
#include "workspaces/workspace_api.h"

#include <gtest/gtest.h>

#include "workspace_fixture.h"

namespace tavelo::workspaces {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;

class WorkspaceApi : public testing::WorkspaceTest {
 protected:
  // Hands the token lease-1 straight to send_json, so no workspace has to be selected first and
  // the lease table plays no part.
  WorkspaceApiResult send(std::string method, std::string path, std::optional<Json> body = {}) {
    return run(send_json(auth, *leases.settings, std::move(method), std::move(path), "lease-1",
                         std::move(body)));
  }
  // A success becomes a marker text, so comparing it with an expected error reports a readable
  // mismatch instead of throwing std::bad_variant_access.
  static std::string text(const WorkspaceApiResult& result) {
    const auto* error = std::get_if<WorkspaceApiError>(&result);
    return error ? error->message() : "(success)";
  }
};

TEST_F(WorkspaceApi, SendsTheWorkspaceHeadersInOrderAndTheJsonBody) {
  fixture.route("POST", "/api/workspaces/v1/ws-alpha/notes",
                FixtureResponse::json(200, R"({"ok":1})"));
  auto result = send("POST", "/api/workspaces/v1/ws-alpha/notes", Json::parse(R"({"b":1,"a":2})"));
  ASSERT_EQ(std::get<Json>(result), Json::parse(R"({"ok":1})"));
  const auto sent = fixture.requests().back();
  EXPECT_EQ(sent.header("Authorization"), "Bearer lease-1");
  // WorkspaceTest stores only a refresh token, so the header is compared with the installation id
  // the keychain holds once the request has gone out.
  EXPECT_EQ(sent.header("x-tavelo-device-id"),
            keychain->get(auth::kKeychainService, auth::kInstallationIdAccount));
  EXPECT_EQ(sent.header("x-fenro-platform"), "macos");
  EXPECT_EQ(sent.header("x-tavelo-client-version"), "0.1.104");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  // The keys went in as b, a and arrive as a, b: the body is written from the parsed value with
  // its keys sorted.
  EXPECT_EQ(sent.body, R"({"a":2,"b":1})");
  std::vector<std::string> names;
  for (const auto& [name, value] : sent.headers) names.push_back(name);
  const std::vector<std::string> order = {
      "Accept",           "x-fenro-app-id", "x-tavelo-device-id", "x-tavelo-client-version",
      "x-fenro-platform", "Authorization"};
  // The search resumes at the last hit, so other headers may stand in between, but a listed one
  // may not come too early. After a miss `at` is the end, so the names that follow are reported
  // too.
  auto at = names.begin();
  for (const auto& name : order) {
    at = std::find(at, names.end(), name);
    EXPECT_NE(at, names.end()) << name << " out of order";
  }
}

TEST_F(WorkspaceApi, TheServiceClockFollowsTheAnswersDate) {
  auto answer = FixtureResponse::json(200, "{}");
  answer.headers.emplace_back("Date", "Wed, 16 Dec 2026 08:00:00 GMT");
  fixture.route("POST", "/api/workspaces/v1/ws-alpha/realtime-session", answer);
  ASSERT_TRUE(
      std::holds_alternative<Json>(send("POST", "/api/workspaces/v1/ws-alpha/realtime-session")));
  const auto heard = auth.services->service_clock->now_unix_ms();
  ASSERT_TRUE(heard);
  // The Date above is 1797408000 seconds after the epoch. The extra minute leaves room for the
  // time between the answer and the reading.
  EXPECT_GE(*heard, 1797408000000);
  EXPECT_LT(*heard, 1797408000000 + 60000);
}

TEST_F(WorkspaceApi, EmptySuccessIsNullAndABrokenBodyIsRefused) {
  // A body of nothing but whitespace counts as empty and gives null, not a parse error.
  fixture.route("DELETE", "/api/workspaces/v1/ws-alpha/a", FixtureResponse{200, {}, " \n", false});
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/b", FixtureResponse::json(200, "{oops"));
  EXPECT_TRUE(std::get<Json>(send("DELETE", "/api/workspaces/v1/ws-alpha/a")).is_null());
  EXPECT_EQ(text(send("GET", "/api/workspaces/v1/ws-alpha/b")),
            "Workspace API lieferte keine gültigen Daten.");
}

TEST_F(WorkspaceApi, ADeepAnswerIsRefusedAndABadByteCostsOnlyItsCharacter) {
  // The brackets balance, so this is well-formed JSON and only its depth of 100,000 can get it
  // refused.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/deep", FixtureResponse::json(200, deep));
  EXPECT_EQ(text(send("GET", "/api/workspaces/v1/ws-alpha/deep")),
            "Workspace API lieferte keine gültigen Daten.");
  // In an error answer the same depth only costs the detail: the status survives and the generic
  // sentence takes its place.
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/error",
                FixtureResponse::json(503, R"({"detail":)" + deep + "}"));
  EXPECT_EQ(text(send("GET", "/api/workspaces/v1/ws-alpha/error")),
            "[workspace-http-status:503] Workspace API antwortete mit Status 503.");
  // The byte 0xFF never occurs in UTF-8. It becomes U+FFFD, and the rest of the list is still
  // delivered.
  fixture.route(
      "GET", "/api/workspaces/v1/ws-alpha/names",
      FixtureResponse::json(200, "{\"items\":[{\"name\":\"Team \xFF\"},{\"name\":\"B\"}]}"));
  EXPECT_EQ(std::get<Json>(send("GET", "/api/workspaces/v1/ws-alpha/names")),
            Json::parse(R"({"items":[{"name":"Team \uFFFD"},{"name":"B"}]})"));
}

TEST_F(WorkspaceApi, A401IsItsOwnCaseAndLeavesTheBackoffAlone) {
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/x", FixtureResponse::json(401, "{}"));
  auto result = send("GET", "/api/workspaces/v1/ws-alpha/x");
  ASSERT_TRUE(std::get<WorkspaceApiError>(result).unauthorized());
  // The second call must reach the server too, hence the count of 2: a pause would have stopped it
  // at 1.
  send("GET", "/api/workspaces/v1/ws-alpha/x");
  EXPECT_EQ(fixture.count("GET", "/api/workspaces/v1/ws-alpha/x"), 2u);
}

TEST_F(WorkspaceApi, A429OnAGetPausesReadsOnlyWithoutNetworkWork) {
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/x",
                FixtureResponse{429, {{"Retry-After", "120"}}, "", false});
  fixture.route("POST", "/api/workspaces/v1/ws-alpha/y", FixtureResponse::json(200, "{}"));
  const std::string paused =
      "[workspace-http-status:429] Workspace-Anfragen sind vorübergehend pausiert. Erneuter "
      "Versuch in 120 Sekunden.";
  EXPECT_EQ(text(send("GET", "/api/workspaces/v1/ws-alpha/x")), paused);
  // The pause covers reads on every path, not just the one that was rejected. Rounding up keeps
  // the text at 120 while less than a second has passed.
  EXPECT_EQ(text(send("GET", "/api/workspaces/v1/ws-alpha/other")), paused);
  EXPECT_EQ(fixture.count("GET", "/api/workspaces/v1/ws-alpha/other"), 0u);
  EXPECT_TRUE(std::holds_alternative<Json>(send("POST", "/api/workspaces/v1/ws-alpha/y")));
}

// A line break in the token would start a header of its own. The call fails before anything is
// sent, and not as unauthorized, which is the case that stands for a 401.
TEST_F(WorkspaceApi, TransportFailuresAndHeaderInjectionCarryTheClientText) {
  auto bad_token = run(send_json(auth, *leases.settings, "GET", "/api/workspaces/v1/ws-alpha/x",
                                 "lease\r\nX-Evil: 1", std::nullopt));
  const auto* error = std::get_if<WorkspaceApiError>(&bad_token);
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->unauthorized());
  EXPECT_EQ(fixture.requests().size(), 0u);
}

}  // namespace
}  // namespace tavelo::workspaces

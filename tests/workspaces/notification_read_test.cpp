/*
 * Tests the reads behind workspace notifications: context, inbox and preferences. A read is parsed
 * from JSON and its cursor or conversation id is checked. Then a session exchange brings a fresh
 * token and the membership, which is compared with what the caller expects. Only after that does a
 * GET go out, and a context read needs none. The tests count the requests at the fixture to show
 * at which of these steps a read stopped.
 */
#include "workspaces/notification_read.h"

#include <gtest/gtest.h>

#include "workspace_fixture.h"

namespace tavelo::workspaces {
namespace {

using testing::FixtureResponse;
using testing::kSessionPath;

class NotificationReads : public testing::WorkspaceTest {
 protected:
  NotificationReads() { route_session("fresh-1"); }
  // The defaults match the routed session, so a test changes just the value it is about. The
  // blanks around the workspace id are deliberate: the requests go to ws-alpha, so the id must be
  // trimmed on the way.
  Result<OrderedJson> read(const char* read_json, std::optional<std::string> membership = "m-1",
                           std::string user = "u-1", std::string workspace = " ws-alpha ") {
    auto parsed = json::read<WorkspaceNotificationRead>(Json::parse(read_json));
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return run(tavelo_workspace_notification_read(auth, *leases.settings, std::move(workspace),
                                                  std::move(user), std::move(membership),
                                                  std::move(*parsed)));
  }
};

// A context read may leave the membership open, since its purpose is to learn it. The single
// request is the session exchange, and the value stays null.
TEST_F(NotificationReads, ContextAnswersTheMembershipWithoutAGet) {
  auto reply = read(R"({"kind":"context"})", std::nullopt);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->dump(), R"({"membershipId":"m-1","value":null})");
  EXPECT_EQ(fixture.requests().size(), 1u);
  EXPECT_EQ(fixture.count("POST", kSessionPath), 1u);
}

TEST_F(NotificationReads, InboxEncodesTheCursorAndUsesTheFreshToken) {
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/notifications",
                FixtureResponse::json(200, R"({"items":[]})"));
  // The kind need not be the first key. In the query the blank of the cursor becomes + and the
  // slash %2F.
  auto reply = read(R"({"cursor":"a b/c","kind":"inbox"})");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->dump(), R"({"membershipId":"m-1","value":{"items":[]}})");
  const auto sent = fixture.requests().back();
  EXPECT_EQ(sent.target, "/api/workspaces/v1/ws-alpha/notifications?limit=50&cursor=a+b%2Fc");
  EXPECT_EQ(sent.header("Authorization"), "Bearer fresh-1");
  // A read may also be an array of the kind followed by its field. A null cursor leaves the
  // parameter out altogether.
  ASSERT_TRUE(read(R"(["inbox",null])").ok());
  EXPECT_EQ(fixture.requests().back().target, "/api/workspaces/v1/ws-alpha/notifications?limit=50");
}

TEST_F(NotificationReads, MembershipChecksComeAfterTheExchangeAndBeforeAnyGet) {
  // A preference read must name its membership, and an empty one does not count. A context read
  // may omit it, but a wrong one, such as m-2 against m-1, is refused, and so is an empty user id.
  const std::tuple<const char*, std::optional<std::string>, std::string, const char*> cases[] = {
      {R"({"kind":"preference"})", std::nullopt, "u-1",
       "Die Workspace-Mitgliedschaft wurde geändert."},
      {R"({"kind":"context"})", "m-2", "u-1", "Die Workspace-Mitgliedschaft wurde geändert."},
      {R"({"kind":"context"})", std::nullopt, "", "Die Workspace-Mitgliedschaft wurde geändert."},
      {R"({"kind":"preference"})", "", "u-1", "Die Workspace-Mitgliedschaft wurde geändert."},
  };
  for (const auto& [kind, membership, user, text] : cases) {
    auto reply = read(kind, membership, user);
    ASSERT_FALSE(reply.ok()) << kind;
    EXPECT_EQ(reply.error(), text) << kind;
  }
  EXPECT_EQ(fixture.count("GET", "/api/workspaces/v1/ws-alpha/notifications/preference"), 0u);
  // An answer without a membership id gets a text of its own, apart from the one for a changed
  // membership.
  EXPECT_EQ(validate_notification_access(Json::parse(R"({"workspaceId":"ws-alpha"})"), "ws-alpha",
                                         "u-1", std::nullopt, false)
                .error(),
            "Die Workspace-Mitgliedschaft fehlt.");
}

TEST_F(NotificationReads, ABadCursorOrConversationIdFailsBeforeTheExchange) {
  EXPECT_EQ(read(R"({"kind":"inbox","cursor":"a\tb"})").error(),
            "Ungültiger Benachrichtigungs-Cursor.");
  // The JSON parser turns this escape into a C1 control character, which is refused just like the
  // tab above.
  EXPECT_EQ(read(R"({"kind":"inbox","cursor":"a\u0085"})").error(),
            "Ungültiger Benachrichtigungs-Cursor.");
  EXPECT_EQ(read(R"({"kind":"conversationPreference","conversationId":"x"})").error(),
            "Die Gespräch-ID ist ungültig.");
  // None of the refused reads has even caused a session exchange.
  EXPECT_EQ(fixture.requests().size(), 0u);
  // The cursor limit is inclusive: 8192 characters pass and one more fails.
  const std::string limit(8192, 'c');
  EXPECT_TRUE(notification_read_path("w", NotificationInbox{limit}).ok());
  EXPECT_FALSE(notification_read_path("w", NotificationInbox{limit + "c"}).ok());
  // The outer star unwraps the result and the inner one the optional path, which is there because
  // a context read has nothing to fetch. U+00A0 lies just past the C1 controls, so it is allowed
  // and escaped byte by byte.
  EXPECT_EQ(**notification_read_path("w", NotificationInbox{"\xC2\xA0"}),
            "/api/workspaces/v1/w/notifications?limit=50&cursor=%C2%A0");
}

// Unknown fields are refused, not ignored, even a null cursor on a context read. A bare string is
// no valid form, although the array form is.
TEST(NotificationReadArgument, NamesTheFaultOfARefusedRead) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cursor":null})", "missing field `kind`"},
      {R"({"kind":"feed"})", "unknown variant `feed`"},
      {R"({"kind":"context","cursor":null})", "has no fields"},
      {R"({"kind":"inbox","limit":5})", "unknown field `limit`, expected `cursor`"},
      {R"({"kind":"conversationPreference"})", "missing field `conversationId`"},
      {R"({"kind":"inbox","cursor":5})", "expected a string"},
      {R"("inbox")", "internally tagged enum WorkspaceNotificationRead"},
      {R"({"kind":1})", "internally tagged enum WorkspaceNotificationRead"},
  };
  for (const auto& [value, part] : cases) {
    auto result = json::read<WorkspaceNotificationRead>(Json::parse(value));
    ASSERT_FALSE(result.ok()) << value;
    // Only a part of the message is compared, so the wording around it may change.
    EXPECT_NE(result.error().find(part), std::string::npos) << value << ": " << result.error();
  }
}

}  // namespace
}  // namespace tavelo::workspaces

/*
 * Calls dispatch directly, without a socket or frame, to check how an operation is refused,
 * described by a dry run or carried out. SetUp enables a grant and reads its id from the locked
 * state, because dispatch takes that id with the request and rejects one that is not in force.
 * Apart from grantGet, the operations used here check the workspace bootstrap first, so tests
 * steer the outcome through the fake's selected workspace and bootstrap, and look at its recorded
 * calls to see what was sent.
 */
#include "automation/dispatch.h"

#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace tavelo::testing {
namespace {

namespace protocol = automation_protocol;
using protocol::Capability;

class AutomationDispatch : public AutomationFixture {
 protected:
  void SetUp() override {
    auto granted = enable({Capability::workspaceRead, Capability::navigation, Capability::filesRead,
                           Capability::invitationsRead, Capability::messagesRead});
    ASSERT_TRUE(granted) << granted.error();
    // The state comes in as a parameter, not a capture: a coroutine keeps its parameters in its
    // own frame, while captures live in the lambda object, which may be gone when the task
    // resumes.
    grant_id = run_task(runtime, [](automation::AutomationState& s) -> async::Task<std::string> {
      auto slot = co_await s.grant.lock();
      co_return (*slot)->id;
    }(app.states().automation));
    // Enabling has already fetched the bootstrap, so the list is emptied to let each test count
    // from zero.
    workspace->calls.clear();
  }

  Result<Json> run(protocol::Operation::Variant op, bool dry_run = false) {
    protocol::Request request{1, "r1", "ws_1", protocol::Operation{std::move(op)}, dry_run};
    return run_task(runtime, automation::dispatch(app, grant_id, std::move(request)));
  }

  std::string grant_id;
};

TEST_F(AutomationDispatch, GrantGetNeedsNoWorkspaceSessionAndComesOutSorted) {
  // With another workspace selected every request to the fake fails, so a success here shows that
  // the answer comes from the grant alone.
  workspace->selected = "ws_other";
  auto data = run(protocol::GrantGet{});
  ASSERT_TRUE(data) << data.error();
  const auto text = data->dump();
  // The expiry changes from run to run, so the text is checked in pieces; position 0 makes this
  // one a prefix. Object keys are sorted, but the capability list keeps the order in which it was
  // granted.
  EXPECT_EQ(text.find(R"({"capabilities":["workspaceRead","navigation",)"), 0u) << text;
  EXPECT_NE(text.find(R"("enabled":true,"expiresAtUnix":)"), std::string::npos);
  EXPECT_TRUE(workspace->calls_snapshot().empty());

  auto other = run(protocol::Open{protocol::OpenArea::notifications, std::nullopt});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "Der Workspace ist nicht mehr aktiv. Bitte Workspace erneut auswählen.");
  auto dry = run(protocol::WorkspaceGet{}, true);
  EXPECT_FALSE(dry);
}

TEST_F(AutomationDispatch, DryRunsDescribeTheCallAndTouchNothing) {
  auto dry = run(protocol::WorkspaceGet{}, true);
  ASSERT_TRUE(dry) << dry.error();
  EXPECT_EQ(
      dry->dump(),
      R"({"deepLink":null,"dryRun":true,"request":{"body":null,"method":"GET","path":"/api/workspaces/v1/ws_1/bootstrap"}})");
  // The one call is the check against the bootstrap. Sending the described GET, which has the same
  // path, would have made it two.
  EXPECT_EQ(workspace->calls_snapshot().size(), 1u);

  auto open = run(protocol::Open{protocol::OpenArea::channels, "ch_1"}, true);
  ASSERT_TRUE(open) << open.error();
  EXPECT_EQ(open->dump(),
            R"({"deepLink":"tavelo://workspace/ws_1/channels/ch_1","dryRun":true,"request":null})");
  EXPECT_TRUE(app.events.empty());
  EXPECT_EQ(app.show_count, 0);

  auto chunk = run(protocol::FileReadChunk{"file_1", std::nullopt, 0, 10}, true);
  ASSERT_TRUE(chunk) << chunk.error();
  EXPECT_EQ(workspace->calls_snapshot().size(), 3u);  // bootstraps only
}

TEST_F(AutomationDispatch, OpenEmitsOneNavigationEventThenShowsTheWindow) {
  auto opened = run(protocol::Open{protocol::OpenArea::files, "file_1"});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->dump(), R"({"navigationRequested":true})");
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "tavelo-automation-navigation");
  EXPECT_EQ(app.events[0].second.dump(), R"({"deepLink":"tavelo://workspace/ws_1/files/file_1"})");
  EXPECT_EQ(app.show_count, 1);
}

TEST_F(AutomationDispatch, MemberRightsAndMembershipAreCheckedAgainstTheBootstrap) {
  // The grant still includes invitationsRead and the member is still m_1; only the member's own
  // right has gone. Both the grant and the role have to allow the operation.
  workspace->bootstrap =
      Json::parse(R"({"currentMembership":{"membershipId":"m_1"},"capabilities":[]})");
  auto invitations = run(protocol::InvitationsList{protocol::Page{20, std::nullopt}});
  ASSERT_FALSE(invitations);
  EXPECT_EQ(invitations.error(), "Your Workspace role cannot manage invitations.");
  EXPECT_TRUE(run(protocol::WorkspaceGet{}));

  // The grant was made for m_1, so a bootstrap that names m_2 stops workspace operations, while
  // grantGet goes on working because it does not look there.
  workspace->bootstrap = Json::parse(R"({"currentMembership":{"membershipId":"m_2"}})");
  auto changed = run(protocol::WorkspaceGet{});
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "The authenticated workspace member has changed. Reconnect the CLI.");
  EXPECT_TRUE(run(protocol::GrantGet{}));
}

TEST_F(AutomationDispatch, FileChunksReadThePlanThenTheRange) {
  auto chunk = run(protocol::FileReadChunk{"file_1", std::string("v_1"), 5, 10});
  ASSERT_TRUE(chunk) << chunk.error();
  EXPECT_EQ(chunk->dump(), R"({"fileId":"file_1","offset":5})");
  const auto calls = workspace->calls_snapshot();
  // The calls are the bootstrap and then the download plan. Reading the range goes through
  // read_chunk, which records nothing.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], "GET /api/workspaces/v1/ws_1/files/file_1/download?versionId=v_1");
}

TEST_F(AutomationDispatch, RequestsAfterRevokeOrUnderAnotherGrantAreRejected) {
  const auto old_id = grant_id;
  // An id that does not match and a grant that is gone give the same message, so the caller cannot
  // tell the two apart.
  grant_id = "another";
  auto other = run(protocol::GrantGet{});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "The automation grant has expired or was revoked.");
  grant_id = old_id;
  ASSERT_TRUE(revoke());
  auto gone = run(protocol::GrantGet{});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "The automation grant has expired or was revoked.");
}

}  // namespace
}  // namespace tavelo::testing

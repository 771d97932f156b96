/*
 * Checks what Request::authorize decides: which fault it reports first, which capability each
 * operation needs, and that a grant status request needs none. A request comes from request_for as
 * version 1, "r1", "ws_1", is changed where a test needs it, and goes with a list of granted
 * capabilities through authorization(), which flattens the result to "ok" or the error text. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request_builder.h"
#include "tavelo/automation_protocol/messages.h"

namespace tavelo::automation_protocol {
namespace {

using testing::request_for;

std::string authorization(const Request& request, std::vector<Capability> granted,
                          std::string_view workspace = "ws_1") {
  const auto result = request.authorize(workspace, granted);
  return result ? "ok" : result.error();
}

// The request starts with several faults at once, and each step mends only the one just reported.
// The next message therefore proves the order: version, identifiers, workspace, then capability.
TEST(Authorization, ChecksRunInOrder) {
  Request request = request_for(ChannelGet{"c1"});
  request.version = 2;
  request.request_id = "";
  request.workspace_id = "";
  EXPECT_EQ(authorization(request, {}), messages::unsupported_version);
  request.version = 1;
  // Both identifiers are empty here and give the same message. Mending only request_id below shows
  // that workspace_id is checked as well.
  EXPECT_EQ(authorization(request, {}), messages::identifier);
  request.request_id = "r1";
  EXPECT_EQ(authorization(request, {}), messages::identifier);
  request.workspace_id = "ws_2";
  EXPECT_EQ(authorization(request, {}), messages::foreign_workspace);
  request.workspace_id = "ws_1";
  EXPECT_EQ(authorization(request, {Capability::messagesRead}), messages::capability_not_granted);
  // A capability listed twice in the grant does no harm, and neither does one the operation does
  // not need.
  EXPECT_EQ(authorization(request, {Capability::messagesRead, Capability::workspaceRead,
                                    Capability::workspaceRead}),
            "ok");
  request.operation.value = ChannelGet{"c 1"};
  // The needed capability is granted, so this failure can only come from the blank in the channel
  // id: authorize also looks into the operation's own fields.
  EXPECT_EQ(authorization(request, {Capability::workspaceRead}), messages::identifier);
}

// Each row is tried with two grants: the needed capability alone, which must suffice, and all the
// others together, which must not. RequestGet depends on its path, so "meetings/m1" needs
// meetingsRead.
TEST(Authorization, EachOperationNeedsItsCapability) {
  const struct {
    Operation::Variant operation;
    Capability needed;
  } cases[] = {
      {FilePermissionsList{"f1", {10, {}}}, Capability::filesRead},
      {FilePermissionGrant{"f1", "m1", FileAccess::manager}, Capability::filePermissionsWrite},
      {FilePermissionRevoke{"f1", "m1", "2024-05-01T12:00:00Z"}, Capability::filePermissionsWrite},
      {InvitationsList{{10, {}}}, Capability::invitationsRead},
      {InvitationSend{{"a@b", InvitationRole::member, {}, {}, {}}}, Capability::invitationsWrite},
      {InvitationChange{"i1", InvitationAction::resend}, Capability::invitationsWrite},
      {FileReadChunk{"f1", {}, 0, 1}, Capability::filesRead},
      {MeetingSchedule{{"Retro",
                        "",
                        "2026-05-04T09:00:00Z",
                        "2026-05-04T10:00:00Z",
                        MeetingVisibility::invited,
                        {},
                        {},
                        false,
                        false}},
       Capability::meetingsWrite},
      {MeetingChange{"m1", MeetingAction::start}, Capability::meetingsWrite},
      {WorkspaceGet{}, Capability::workspaceRead},
      {ChannelsList{{10, {}}}, Capability::workspaceRead},
      {ChannelGet{"c1"}, Capability::workspaceRead},
      {ConversationsList{{10, {}}}, Capability::workspaceRead},
      {MessagesList{"c1", {10, {}}}, Capability::messagesRead},
      {MessageGet{"c1", "m1"}, Capability::messagesRead},
      {RepliesList{"c1", "m1", {10, {}}}, Capability::messagesRead},
      {MessagesSearch{"ab", 10}, Capability::messagesRead},
      {MessageSend{"c1", "hi", {}, {}}, Capability::messagesWrite},
      {FilesList{{}, {10, {}}}, Capability::filesRead},
      {FileGet{"f1"}, Capability::filesRead},
      {MeetingsList{{}, {10, {}}}, Capability::meetingsRead},
      {MeetingGet{"m1"}, Capability::meetingsRead},
      {Open{OpenArea::notifications, {}}, Capability::navigation},
      {RequestGet{"meetings/m1"}, Capability::meetingsRead},
  };
  std::vector<Capability> all;
  // The cast relies on capabilities being numbered from 0 to capability_count - 1 without gaps.
  for (std::size_t i = 0; i < capability_count; ++i) all.push_back(static_cast<Capability>(i));
  for (const auto& c : cases) {
    const Request request = request_for(c.operation);
    SCOPED_TRACE(std::string(request.operation.tag()));
    EXPECT_EQ(authorization(request, {c.needed}), "ok");
    // Leaving out just one capability shows that no other implies it. For example, messagesWrite
    // does not stand in for messagesRead.
    std::vector<Capability> all_but_needed;
    for (const Capability capability : all) {
      if (capability != c.needed) all_but_needed.push_back(capability);
    }
    EXPECT_EQ(authorization(request, all_but_needed), messages::capability_not_granted);
  }
}

TEST(Authorization, GrantStatusNeedsNoCapabilityButTheGrantedWorkspace) {
  const Request request = request_for(GrantGet{});
  EXPECT_EQ(authorization(request, {}), "ok");
  // Workspace ids are compared with regard to case, so "WS_1" is foreign to a request for "ws_1".
  EXPECT_EQ(authorization(request, {}, "WS_1"), messages::foreign_workspace);
}

}  // namespace
}  // namespace tavelo::automation_protocol

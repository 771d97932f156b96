// Check order and bodies of the translations that the corpus does not pin down line by line.
#include <gtest/gtest.h>

#include <string>

#include "request_builder.h"
#include "tavelo/automation_protocol/messages.h"

namespace tavelo::automation_protocol {
namespace {

using testing::request_for;
using testing::translation_error;

const std::string identifier(messages::identifier);

// Uses a valid address and leaves out invitee and expiry, so only role and teams can cause a
// failure.
InvitationDraft invitation(InvitationRole role, std::vector<std::string> team_ids) {
  return InvitationDraft{"a@b", role, std::move(team_ids), std::nullopt, std::nullopt};
}

// Most drafts hold more than one fault, and the message returned shows which check ran first:
// request id, address, teams, invitee id, then expiry.
TEST(InvitationTranslation, ChecksRunInOrder) {
  const std::string teams(messages::team_ids);
  // 100 teams are the most allowed, and repeated ids are not refused.
  std::vector<std::string> hundred(100, "t1");
  EXPECT_EQ(
      translation_error(request_for(InvitationSend{invitation(InvitationRole::guest, hundred)})),
      "");
  std::vector<std::string> too_many(100, "t1");
  // Entry 101 is also a bad identifier, so getting the team message proves that the count is
  // checked before the entries.
  too_many.push_back("not valid");
  EXPECT_EQ(
      translation_error(request_for(InvitationSend{invitation(InvitationRole::admin, too_many)})),
      teams);
  // A guest needs at least one team. The member draft further down has none and gets past this
  // check.
  EXPECT_EQ(translation_error(request_for(InvitationSend{invitation(InvitationRole::guest, {})})),
            teams);
  EXPECT_EQ(
      translation_error(request_for(InvitationSend{invitation(InvitationRole::admin, {"t 1"})})),
      identifier);

  InvitationDraft bad_everything{"nope", InvitationRole::guest, {}, "u 1", "tomorrow"};
  // "r 1" replaces the default request id, and its failure hides all the faults of the draft. With
  // a valid id, the address is reported next.
  EXPECT_EQ(translation_error(request_for(InvitationSend{bad_everything}, "r 1")), identifier);
  EXPECT_EQ(translation_error(request_for(InvitationSend{bad_everything})),
            std::string(messages::invitation_email));
  InvitationDraft bad_ids_and_time{"a@b", InvitationRole::member, {}, "u 1", "tomorrow"};
  EXPECT_EQ(translation_error(request_for(InvitationSend{bad_ids_and_time})), identifier);
  // Once the invitee id is mended, the expiry is the only fault left. It must be a full timestamp
  // with an offset, so a bare date fails.
  bad_ids_and_time.invitee_user_id = "u1";
  for (const char* expiry :
       {"tomorrow", "2026-05-04", "2026-05-04T09:30:00", "2026-05-04T09:30:00Z!"}) {
    bad_ids_and_time.expires_at_utc = expiry;
    EXPECT_EQ(translation_error(request_for(InvitationSend{bad_ids_and_time})),
              std::string(messages::invitation_expiry))
        << expiry;
  }
}

MeetingDraft meeting(std::string start, std::string end) {
  return MeetingDraft{"Retro",
                      "",
                      std::move(start),
                      std::move(end),
                      MeetingVisibility::workspace,
                      std::nullopt,
                      {},
                      false,
                      false};
}

std::string meeting_error(const MeetingDraft& draft) {
  return translation_error(request_for(MeetingSchedule{draft}));
}

// The end must lie after the start, by at most 24 hours counted in whole seconds.
TEST(MeetingTranslation, DurationBounds) {
  const std::string duration(messages::meeting_duration);
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00Z", "2026-05-04T09:00:00Z")), duration);
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00Z", "2026-05-04T08:59:59Z")), duration);
  // 11:00 at +02:00 is 09:00 UTC, so this meeting has no length although its clock times differ.
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00Z", "2026-05-04T11:00:00+02:00")), duration);
  // One nanosecond is long enough, so the lower bound compares exact instants and not whole
  // seconds.
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00Z", "2026-05-04T09:00:00.000000001Z")), "");
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00Z", "2026-05-05T09:00:00Z")), "");
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00Z", "2026-05-05T09:00:00.5Z")), "");
  // The difference is 86400.9 seconds, which counts as 86400 and passes. Dropping the fractions
  // before subtracting would give 86401 and refuse it.
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00.5Z", "2026-05-05T09:00:01.4Z")), "");
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00Z", "2026-05-05T09:00:01Z")), duration);
  EXPECT_EQ(meeting_error(meeting("2026-05-04T11:00:00+02:00", "2026-05-05T09:00:00Z")), "");
}

// Start is reported before end. After that the draft is changed one fault at a time, for the
// channel and then the participants.
TEST(MeetingTranslation, ChecksRunInOrder) {
  EXPECT_EQ(meeting_error(meeting("soon", "later")), std::string(messages::meeting_start));
  EXPECT_EQ(meeting_error(meeting("2026-05-04T09:00:00Z", "later")),
            std::string(messages::meeting_end));
  MeetingDraft draft = meeting("2026-05-04T09:00:00Z", "2026-05-04T10:00:00Z");
  // The draft has no channel_id yet, and a channel scoped meeting without one is refused.
  draft.channel_scoped = true;
  EXPECT_EQ(meeting_error(draft), std::string(messages::channel_scoped));
  draft.channel_scoped = false;
  draft.channel_id = "c 1";
  EXPECT_EQ(meeting_error(draft), identifier);
  draft.channel_id = "c1";
  draft.participant_membership_ids.assign(100, "p1");
  EXPECT_EQ(meeting_error(draft), "");
  // Participant 101 is also a bad identifier, so the count is checked first. With only two
  // entries, the same bad id is reported as such.
  draft.participant_membership_ids.push_back("p 1");
  EXPECT_EQ(meeting_error(draft), std::string(messages::invitees));
  draft.participant_membership_ids.assign({"p1", "p 1"});
  EXPECT_EQ(meeting_error(draft), identifier);
}

TEST(FileTranslation, ChunkBoundsAndVersion) {
  const std::string chunk(messages::file_chunk);
  const auto chunk_error = [](std::uint64_t offset, std::uint32_t length,
                              std::optional<std::string> version = std::nullopt) {
    return translation_error(request_for(FileReadChunk{"f1", std::move(version), offset, length}));
  };
  EXPECT_EQ(chunk_error(0, 1), "");
  // 1048577 is one more than 2^20 and too long for a chunk.
  EXPECT_EQ(chunk_error(0, 1048577), chunk);
  EXPECT_EQ(chunk_error(0, 4294967295u), chunk);
  // Offset plus length must fit in 64 bits. Here the sum would wrap to 0, while the next line
  // reaches exactly the largest value and passes.
  EXPECT_EQ(chunk_error(18446744073709551615u, 1), chunk);
  EXPECT_EQ(chunk_error(18446744073709551614u, 1), "");
  // An empty version is checked as an identifier and fails, whereas std::nullopt means that none
  // was given.
  EXPECT_EQ(chunk_error(0, 1, ""), identifier);
  // The version is invalid too, but the file id is checked before it.
  EXPECT_EQ(translation_error(request_for(FileReadChunk{"Quarantine", "", 0, 0})),
            std::string(messages::reserved_file_id));
}

// Reads accept an empty or malformed request id. For writes it is checked before the operation's
// fields: "folders" would give the reserved id message if the file id came first.
TEST(Translation, ReadsIgnoreTheRequestIdWritesCheckItFirst) {
  EXPECT_EQ(translation_error(request_for(FileGet{"f1"}, "")), "");
  EXPECT_EQ(translation_error(request_for(MeetingGet{"m1"}, "r 1")), "");
  for (const Operation::Variant& write : std::vector<Operation::Variant>{
           FilePermissionGrant{"folders", "m1", FileAccess::reader},
           FilePermissionRevoke{"folders", "m1", "bad"},
           InvitationChange{"i 1", InvitationAction::revoke},
           MeetingChange{"m 1", MeetingAction::end},
           MessageSend{"c 1", "", std::nullopt, {}},
       }) {
    EXPECT_EQ(translation_error(request_for(write, "")), identifier);
  }
}

// The request id is sent as clientRequestId, and the text keeps its outer blanks because trimming
// serves only the checks. The dump compares as one string because nlohmann::json sorts object keys
// by default.
TEST(Translation, WriteBodiesCarryTheRequestIdAndSortedKeys) {
  const auto call = request_for(MessageSend{"c1", " hi ", "m0", {"f1", "f2"}}, "req-9").api_call();
  ASSERT_TRUE(call.ok());
  ASSERT_TRUE(call->has_value());
  EXPECT_EQ(
      (*call)->body.dump(),
      R"({"attachmentFileIds":["f1","f2"],"clientRequestId":"req-9","parentMessageId":"m0","text":" hi "})");
}

// Notifications take no entity, not even an empty one, and the other areas need one. An empty
// entity counts as given, so meetings reports a bad identifier and not the area message.
TEST(OpenTranslation, AreaAndEntityRule) {
  const std::string area(messages::open_area);
  const struct {
    OpenArea area;
    std::optional<std::string> entity;
    std::string expected;
  } cases[] = {
      {OpenArea::notifications, std::nullopt, ""}, {OpenArea::notifications, "n1", area},
      {OpenArea::notifications, "", area},         {OpenArea::channels, std::nullopt, area},
      {OpenArea::conversations, "c1", ""},         {OpenArea::files, "x/y", identifier},
      {OpenArea::meetings, "", identifier},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translation_error(request_for(Open{c.area, c.entity})), c.expected);
  }
}

TEST(DeepLink, LinksEveryAreaAndNothingElse) {
  const struct {
    OpenArea area;
    std::optional<std::string> entity;
    const char* link;
  } cases[] = {
      {OpenArea::channels, "c1", "tavelo://workspace/ws_1/channels/c1"},
      {OpenArea::conversations, "d-1", "tavelo://workspace/ws_1/conversations/d-1"},
      {OpenArea::files, "f_1", "tavelo://workspace/ws_1/files/f_1"},
      {OpenArea::meetings, "M1", "tavelo://workspace/ws_1/meetings/M1"},
      {OpenArea::notifications, std::nullopt, "tavelo://workspace/ws_1/notifications"},
  };
  for (const auto& c : cases) {
    const auto link = request_for(Open{c.area, c.entity}).deep_link();
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(link->value_or("none"), c.link);
  }
  // An operation other than Open succeeds without a link, so callers have to test the optional as
  // well as the result.
  const auto none = request_for(WorkspaceGet{}).deep_link();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  Request foreign = request_for(WorkspaceGet{});
  // The workspace id is checked even where no link would be made, so an invalid one is an error
  // and not an empty result.
  foreign.workspace_id = "";
  EXPECT_EQ(foreign.deep_link().ok() ? "" : foreign.deep_link().error(), identifier);
}

// A read keeps its "body" key with the value null, so the serialized call has the same three keys
// with or without a body.
TEST(ApiCallValue, KeysInByteOrderAndNullBodyForReads) {
  const auto call = request_for(ChannelGet{"c1"}).api_call();
  ASSERT_TRUE(call.ok() && call->has_value());
  EXPECT_EQ((*call)->serialize().dump(),
            R"({"body":null,"method":"GET","path":"/api/workspaces/v1/ws_1/channels/c1"})");
}

}  // namespace
}  // namespace tavelo::automation_protocol

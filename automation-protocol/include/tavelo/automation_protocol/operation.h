/*
 * Models a request's work as one alternative of a variant, each a plain struct with its own
 * fields. Request::authorize asks the operation for its capability and looks it up in the grant;
 * Request::api_call then visits the variant and picks the translate overload for the held type.
 * The structs check nothing themselves: values stay as they were set until translation accepts or
 * refuses them. A new operation needs a struct, a place in the variant and a translate overload,
 * or the visit does not compile.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "tavelo/automation_protocol/capability.h"
#include "tavelo/automation_protocol/drafts.h"
#include "tavelo/automation_protocol/enumerations.h"
#include "tavelo/automation_protocol/page.h"

namespace tavelo::automation_protocol {

// Each variant names its wire tag and, except the raw read, the capability it needs.

struct FilePermissionsList {
  static constexpr std::string_view tag = "filePermissionsList";
  static constexpr Capability capability = Capability::filesRead;
  std::string file_id;
  Page page;
  bool operator==(const FilePermissionsList&) const = default;
};

// Needs a write capability of its own; filesRead, which is enough to list permissions, does not
// cover it.
struct FilePermissionGrant {
  static constexpr std::string_view tag = "filePermissionGrant";
  static constexpr Capability capability = Capability::filePermissionsWrite;
  std::string file_id;
  std::string membership_id;
  // Starts at the first and narrowest of the listed levels.
  FileAccess access = FileAccess::reader;
  bool operator==(const FilePermissionGrant&) const = default;
};

struct FilePermissionRevoke {
  static constexpr std::string_view tag = "filePermissionRevoke";
  static constexpr Capability capability = Capability::filePermissionsWrite;
  std::string file_id;
  std::string membership_id;
  // The permission's version, in the form of the timestamp that the permissions listing returned.
  std::string expected_updated_at_utc;
  bool operator==(const FilePermissionRevoke&) const = default;
};

struct InvitationsList {
  static constexpr std::string_view tag = "invitationsList";
  static constexpr Capability capability = Capability::invitationsRead;
  Page page;
  bool operator==(const InvitationsList&) const = default;
};

// Translated to a POST whose body carries the trimmed address and, if an expiry is given, its UTC
// form.
struct InvitationSend {
  static constexpr std::string_view tag = "invitationSend";
  static constexpr Capability capability = Capability::invitationsWrite;
  InvitationDraft invitation;
  bool operator==(const InvitationSend&) const = default;
};

// Changes an existing invitation by its ID, under the same capability as sending one.
struct InvitationChange {
  static constexpr std::string_view tag = "invitationChange";
  static constexpr Capability capability = Capability::invitationsWrite;
  std::string invitation_id;
  InvitationAction action = InvitationAction::resend;
  bool operator==(const InvitationChange&) const = default;
};

struct FileReadChunk {
  static constexpr std::string_view tag = "fileReadChunk";
  static constexpr Capability capability = Capability::filesRead;
  std::string file_id;
  std::optional<std::string> version_id;
  std::uint64_t offset = 0;
  // Zero is just the unset value: a chunk has 1 to 1048576 bytes, so a usable request sets this.
  std::uint32_t length = 0;
  bool operator==(const FileReadChunk&) const = default;
};

// Schedules for a later time; starting, ending or cancelling goes through MeetingChange under the
// same capability.
struct MeetingSchedule {
  static constexpr std::string_view tag = "meetingSchedule";
  static constexpr Capability capability = Capability::meetingsWrite;
  MeetingDraft meeting;
  bool operator==(const MeetingSchedule&) const = default;
};

struct MeetingChange {
  static constexpr std::string_view tag = "meetingChange";
  static constexpr Capability capability = Capability::meetingsWrite;
  std::string meeting_id;
  // The default is a real action, not an "unset" mark, so code that fills this struct has to set
  // it explicitly.
  MeetingAction action = MeetingAction::start;
  bool operator==(const MeetingChange&) const = default;
};

// Answered from the grant itself; its capability is never checked.
struct GrantGet {
  static constexpr std::string_view tag = "grantGet";
  static constexpr Capability capability = Capability::workspaceRead;
  bool operator==(const GrantGet&) const = default;
};

// Names the same capability as GrantGet, but here the grant must really contain it.
struct WorkspaceGet {
  static constexpr std::string_view tag = "workspaceGet";
  static constexpr Capability capability = Capability::workspaceRead;
  bool operator==(const WorkspaceGet&) const = default;
};

struct ChannelsList {
  static constexpr std::string_view tag = "channelsList";
  static constexpr Capability capability = Capability::workspaceRead;
  // A default Page has limit 0, which is outside the accepted 1 to 100, so the limit has to be
  // filled in.
  Page page;
  bool operator==(const ChannelsList&) const = default;
};

// Looking up a channel needs workspaceRead; reading the messages in it needs messagesRead.
struct ChannelGet {
  static constexpr std::string_view tag = "channelGet";
  static constexpr Capability capability = Capability::workspaceRead;
  std::string channel_id;
  bool operator==(const ChannelGet&) const = default;
};

// Needs workspaceRead, not messagesRead, so a grant without message access can still list
// conversations.
struct ConversationsList {
  static constexpr std::string_view tag = "conversationsList";
  static constexpr Capability capability = Capability::workspaceRead;
  Page page;
  bool operator==(const ConversationsList&) const = default;
};

struct MessagesList {
  static constexpr std::string_view tag = "messagesList";
  static constexpr Capability capability = Capability::messagesRead;
  std::string channel_id;
  Page page;
  bool operator==(const MessagesList&) const = default;
};

// A message is addressed by its channel and its own ID together.
struct MessageGet {
  static constexpr std::string_view tag = "messageGet";
  static constexpr Capability capability = Capability::messagesRead;
  std::string channel_id;
  std::string message_id;
  bool operator==(const MessageGet&) const = default;
};

struct RepliesList {
  static constexpr std::string_view tag = "repliesList";
  static constexpr Capability capability = Capability::messagesRead;
  std::string channel_id;
  std::string message_id;
  Page page;
  bool operator==(const RepliesList&) const = default;
};

// Has a bare limit instead of a Page, so a search carries no cursor to continue from.
struct MessagesSearch {
  static constexpr std::string_view tag = "messagesSearch";
  static constexpr Capability capability = Capability::messagesRead;
  // 2 to 100 characters, by the text in messages::search.
  std::string query;
  std::uint16_t limit = 0;
  bool operator==(const MessagesSearch&) const = default;
};

struct MessageSend {
  static constexpr std::string_view tag = "messageSend";
  static constexpr Capability capability = Capability::messagesWrite;
  std::string channel_id;
  // 1 to 8000 characters, by the text in messages::message_text.
  std::string text;
  // Absent and empty are different states: an engaged optional with an empty string still counts
  // as a given ID.
  std::optional<std::string> parent_message_id;
  std::vector<std::string> attachment_file_ids;
  bool operator==(const MessageSend&) const = default;
};

struct FilesList {
  static constexpr std::string_view tag = "filesList";
  static constexpr Capability capability = Capability::filesRead;
  // Optional, so a listing can be asked for without naming a folder.
  std::optional<std::string> folder_id;
  Page page;
  bool operator==(const FilesList&) const = default;
};

struct FileGet {
  static constexpr std::string_view tag = "fileGet";
  static constexpr Capability capability = Capability::filesRead;
  std::string file_id;
  bool operator==(const FileGet&) const = default;
};

struct MeetingsList {
  static constexpr std::string_view tag = "meetingsList";
  static constexpr Capability capability = Capability::meetingsRead;
  // Optional, so meetings can be listed without naming a channel.
  std::optional<std::string> channel_id;
  Page page;
  bool operator==(const MeetingsList&) const = default;
};

struct MeetingGet {
  static constexpr std::string_view tag = "meetingGet";
  static constexpr Capability capability = Capability::meetingsRead;
  std::string meeting_id;
  bool operator==(const MeetingGet&) const = default;
};

// Steers the desktop window: a deep link instead of an API call.
struct Open {
  static constexpr std::string_view tag = "open";
  static constexpr Capability capability = Capability::navigation;
  // The one area that takes no entity, so a default-constructed Open passes check_open.
  OpenArea area = OpenArea::notifications;
  // Required for channels, conversations, files and meetings, and refused for notifications.
  std::optional<std::string> entity_id;
  bool operator==(const Open&) const = default;
};

// A raw read; its capability follows from the path.
struct RequestGet {
  static constexpr std::string_view tag = "requestGet";
  // Has no capability constant beside it, so generic code that reads T::capability must treat this
  // type separately. raw_capability derives the capability from this text or refuses the path.
  std::string path;
  bool operator==(const RequestGet&) const = default;
};

// Wraps the variant so that the tag and the capability can be asked for without knowing which
// operation is held.
struct Operation {
  // The order is the wire contract's declaration order.
  using Variant =
      std::variant<FilePermissionsList, FilePermissionGrant, FilePermissionRevoke, InvitationsList,
                   InvitationSend, InvitationChange, FileReadChunk, MeetingSchedule, MeetingChange,
                   GrantGet, WorkspaceGet, ChannelsList, ChannelGet, ConversationsList,
                   MessagesList, MessageGet, RepliesList, MessagesSearch, MessageSend, FilesList,
                   FileGet, MeetingsList, MeetingGet, Open, RequestGet>;

  // A default-constructed Operation holds the first alternative, FilePermissionsList with empty
  // fields, not an empty state.
  Variant value;

  // The tag comes from a static literal, so the view outlives the operation.
  [[nodiscard]] std::string_view tag() const noexcept;
  // Fails only for a raw read whose path is refused.
  [[nodiscard]] Result<Capability> capability() const noexcept;

  // Equal only if both hold the same alternative and its fields match; two operations with equal
  // fields but different types differ.
  bool operator==(const Operation&) const = default;
};

// Follows the variant by itself, currently 25, so it needs no upkeep when an alternative is added.
inline constexpr std::size_t operation_count = std::variant_size_v<Operation::Variant>;

}  // namespace tavelo::automation_protocol

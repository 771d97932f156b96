/*
 * Holds the texts that the checks hand to fail or refusal when they turn a request down. They are
 * compile-time views of string literals, so callers copy them into a std::string to build a
 * failure. One text often covers several causes.
 */
#pragma once

#include <string_view>

// The fixed English texts of the automation protocol. Only the rejection text reaches a client;
// the others are for the program's own use.
namespace tavelo::automation_protocol::messages {

// The dash between the numbers is not ASCII, so this text has more bytes than characters.
inline constexpr std::string_view identifier =
    "Identifier must contain 1–128 ASCII letters, digits, underscores or hyphens.";
inline constexpr std::string_view reserved_file_id =
    "Use a concrete file ID, not a reserved route.";
inline constexpr std::string_view limit = "Limit must be between 1 and 100.";
inline constexpr std::string_view cursor = "Invalid pagination cursor.";
inline constexpr std::string_view raw_path =
    "This raw read path is not part of automation v1. Use a named command.";
inline constexpr std::string_view administrative_route =
    "Administrative routes are outside automation v1.";
inline constexpr std::string_view permission_version =
    "Permission version must be the timestamp returned by permissions list.";
inline constexpr std::string_view file_chunk =
    "File chunks require 1–1048576 bytes and a valid offset.";
inline constexpr std::string_view search = "Search requires 2–100 characters.";
inline constexpr std::string_view message_text = "Message requires 1–8000 characters.";
inline constexpr std::string_view attachments = "Too many attachments.";
// Covers both mismatches: notifications with an entity, and another area without one. An entity
// that is present but malformed fails the identifier rule instead.
inline constexpr std::string_view open_area =
    "Opening this area requires a valid entity ID; notifications accepts no entity.";
// Covers an empty address, one over 254 bytes, white space or control characters inside it, and a
// missing, repeated or misplaced "@".
inline constexpr std::string_view invitation_email = "Provide one valid invitation email address.";
// Given for 101 or more IDs, and for a guest with none.
inline constexpr std::string_view team_ids =
    "Use at most 100 team IDs; guests require an explicit team.";
// Also given when the time parses but cannot be written back in UTC.
inline constexpr std::string_view invitation_expiry =
    "Invitation expiry must include its time zone.";
// The title is measured after trimming, the description as it stands.
inline constexpr std::string_view meeting_lengths =
    "Meeting title requires 2–160 characters; description allows up to 4000.";
inline constexpr std::string_view meeting_start =
    "Meeting start must be an RFC3339 timestamp with a time zone.";
inline constexpr std::string_view meeting_end =
    "Meeting end must be an RFC3339 timestamp with a time zone.";
inline constexpr std::string_view meeting_duration =
    "Meeting duration must be positive and at most 24 hours.";
inline constexpr std::string_view channel_scoped =
    "A channel-scoped meeting requires a channel ID.";
inline constexpr std::string_view invitees = "A meeting command supports at most 100 invitees.";
inline constexpr std::string_view unsupported_version = "Unsupported automation protocol version.";
// Given only after both the request ID and the workspace ID have passed the identifier rule.
inline constexpr std::string_view foreign_workspace =
    "The workspace is outside this automation grant.";
inline constexpr std::string_view capability_not_granted =
    "This operation is outside the granted capabilities.";
// Returned from the catch blocks of noexcept functions, where an escaping exception would end the
// program.
inline constexpr std::string_view unexpected = "The automation request could not be processed.";

inline constexpr std::string_view rejected_code = "requestRejected";
// Names no cause, so the reply does not tell a client which check failed.
inline constexpr std::string_view rejected =
    "The command failed or is no longer authorized. Check the active workspace, grant, and "
    "resource permissions in Tavelo Desktop.";

}  // namespace tavelo::automation_protocol::messages

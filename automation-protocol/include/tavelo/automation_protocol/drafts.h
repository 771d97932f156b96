/*
 * Plain value types that carry an invitation or a meeting from InvitationSend and MeetingSchedule
 * to their translate overloads, where the limits are enforced.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavelo/automation_protocol/enumerations.h"

namespace tavelo::automation_protocol {

// Fields hold the text as read; the translation checks and rewrites them.
struct InvitationDraft {
  std::string email;
  InvitationRole role = InvitationRole::member;
  // At most 100 entries. An empty list is refused for a guest and accepted for the other roles.
  std::vector<std::string> team_ids;
  std::optional<std::string> invitee_user_id;
  std::optional<std::string> expires_at_utc;

  bool operator==(const InvitationDraft&) const = default;
};

struct MeetingDraft {
  std::string title;
  std::string description;
  std::string starts_at_utc;
  std::string ends_at_utc;
  MeetingVisibility visibility = MeetingVisibility::workspace;
  std::optional<std::string> channel_id;
  std::vector<std::string> participant_membership_ids;
  bool lobby_enabled = false;
  // Needs channel_id when true; a channel_id without this flag is accepted.
  bool channel_scoped = false;

  bool operator==(const MeetingDraft&) const = default;
};

}  // namespace tavelo::automation_protocol

// Invitations and meetings: the two operations whose drafts carry free text and date-times.
#include <algorithm>

#include "enum_words.h"
#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/rules.h"
#include "timestamp.h"
#include "translation.h"
#include "unicode_text.h"

namespace tavelo::automation_protocol {
namespace {

// Counted in bytes, so a non-ASCII character uses up more than one.
constexpr std::size_t max_email_bytes = 254;
constexpr std::size_t max_team_ids = 100;
constexpr std::size_t max_participants = 100;
// 24 × 60 × 60 seconds.
constexpr std::int64_t max_meeting_seconds = 86'400;

// A plain shape test, not a full address grammar: "a@b" passes, while "@b", "a@" and "a@@b" fail.
bool is_plausible_email(std::string_view address) {
  return !address.empty() && address.size() <= max_email_bytes && !contains_white_space(address) &&
         !contains_control(address) && std::count(address.begin(), address.end(), '@') == 1 &&
         address.front() != '@' && address.back() != '@';
}

// Keeps both forms of one time: the instant for comparing, the text for the body.
struct DraftTime {
  Instant instant;
  std::string utc;
};

// A time the body can carry: parsed, and writable again in UTC.
std::optional<DraftTime> draft_time(std::string_view text) {
  const auto instant = parse_timestamp(text);
  if (!instant) return std::nullopt;
  // An instant that parsed may still have no UTC form, and then the draft is refused.
  auto utc = format_utc(*instant);
  if (!utc) return std::nullopt;
  return DraftTime{*instant, std::move(*utc)};
}

// An absent value becomes an explicit null, so the key stays in the body.
nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

// The checks run in a fixed order and the first failure is returned, so a draft with several
// errors reports just one.
Translation translate(const Frame& frame, const InvitationSend& op) {
  const InvitationDraft& draft = op.invitation;
  // write_call sends this ID as clientRequestId, and api_call itself checks only the workspace ID.
  if (auto checked = id(frame.request.request_id); !checked) return checked.failure();
  // The trimmed address is both what is checked and what is sent.
  const std::string_view email = trim_white_space(draft.email);
  if (!is_plausible_email(email)) return refusal(messages::invitation_email);
  // 100 teams pass and 101 fail. A member or admin may have none.
  if (draft.team_ids.size() > max_team_ids ||
      (draft.team_ids.empty() && draft.role == InvitationRole::guest)) {
    return refusal(messages::team_ids);
  }
  for (const std::string& team_id : draft.team_ids) {
    if (auto checked = id(team_id); !checked) return checked.failure();
  }
  if (draft.invitee_user_id) {
    if (auto checked = id(*draft.invitee_user_id); !checked) return checked.failure();
  }
  // Stays null when the draft has no expiry.
  nlohmann::json expires = nullptr;
  if (draft.expires_at_utc) {
    auto time = draft_time(*draft.expires_at_utc);
    if (!time) return refusal(messages::invitation_expiry);
    expires = std::move(time->utc);
  }
  nlohmann::json body = nlohmann::json::object();
  body["email"] = std::string(email);
  body["expiresAtUtc"] = std::move(expires);
  body["inviteeUserId"] = text_or_null(draft.invitee_user_id);
  body["role"] = std::string(word_of(draft.role));
  body["supportsAccountSelection"] = true;
  body["teamIds"] = draft.team_ids;
  return write_call(frame, "POST", "invitations/email/resolve", std::move(body));
}

Translation translate(const Frame& frame, const MeetingSchedule& op) {
  const MeetingDraft& draft = op.meeting;
  if (auto checked = id(frame.request.request_id); !checked) return checked.failure();
  // " A " trims to one unit and is refused. The description is measured untrimmed and may be
  // empty.
  const std::size_t title_units = utf16_length(trim_white_space(draft.title));
  if (title_units < 2 || title_units > 160 || utf16_length(draft.description) > 4000) {
    return refusal(messages::meeting_lengths);
  }
  const auto start = draft_time(draft.starts_at_utc);
  if (!start) return refusal(messages::meeting_start);
  const auto end = draft_time(draft.ends_at_utc);
  if (!end) return refusal(messages::meeting_end);
  // The whole seconds between the two instants, with a borrow when the end's fraction is smaller.
  // From 10.9 s to 12.1 s this gives 12 - 10 - 1 = 1.
  const std::int64_t whole_seconds =
      end->instant.seconds - start->instant.seconds -
      (end->instant.nanoseconds < start->instant.nanoseconds ? 1 : 0);
  // The instants are compared directly because a meeting of half a second has 0 whole seconds and
  // is still positive. Equal times are refused; 86,400 whole seconds pass and 86,401 do not.
  if (end->instant <= start->instant || whole_seconds > max_meeting_seconds) {
    return refusal(messages::meeting_duration);
  }
  // The reverse is allowed: a channel may be named without scoping the meeting to it.
  if (draft.channel_scoped && !draft.channel_id) return refusal(messages::channel_scoped);
  if (draft.channel_id) {
    if (auto checked = id(*draft.channel_id); !checked) return checked.failure();
  }
  // Tested before the loop, so at most 100 IDs are examined. An empty list passes.
  if (draft.participant_membership_ids.size() > max_participants) {
    return refusal(messages::invitees);
  }
  for (const std::string& participant : draft.participant_membership_ids) {
    if (auto checked = id(participant); !checked) return checked.failure();
  }
  nlohmann::json body = nlohmann::json::object();
  body["channelId"] = text_or_null(draft.channel_id);
  body["channelScoped"] = draft.channel_scoped;
  body["description"] = draft.description;
  // Written from the parsed instant, not copied from the draft: 10:00 at +02:00 goes out as 08:00
  // in UTC.
  body["endsAtUtc"] = end->utc;
  body["lobbyEnabled"] = draft.lobby_enabled;
  body["participantMembershipIds"] = draft.participant_membership_ids;
  body["startImmediately"] = false;
  body["startsAtUtc"] = start->utc;
  body["title"] = draft.title;  // trimmed only for measuring
  body["visibility"] = std::string(word_of(draft.visibility));
  return write_call(frame, "POST", "meetings", std::move(body));
}

}  // namespace tavelo::automation_protocol

// Strict reading of envelopes: every record accepts only its own keys, each once, with exactly
// the JSON types it declares. Failure texts name keys and records, never values, since a value
// may be the connection token.
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "enum_words.h"
#include "strict_json.h"
#include "tavelo/automation_protocol/request.h"

namespace tavelo::automation_protocol {
namespace {

using json = nlohmann::json;

// Walks a parsed document from the envelope inward. The type of the output field picks the read
// overload, nested records call back into object, required, optional and defaulted, and the &&
// chains stop at the first false. A failed read may leave its output partly filled, so the output
// counts only when envelope returns true.
class Reader {
 public:
  const std::string& error() const { return error_; }

  bool envelope(const json& value, Envelope& out) {
    return object(value, "envelope", {"token", "request"}) && required(value, "token", out.token) &&
           required(value, "request", out.request);
  }

 private:
  // Keeps the first refusal: a later call still returns false but does not replace the text, so
  // the reported failure is the innermost one.
  bool refuse(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  // Puts the key in quotes before the reason: key limit with reason missing gives "limit":
  // missing.
  bool refuse(std::string_view key, std::string_view why) {
    return refuse("\"" + std::string(key) + "\": " + std::string(why));
  }

  // Runs before the fields of a record are read, so an unknown key is reported even when a
  // required one is also missing. The unknown key itself is left out of the text because it comes
  // from the sender. Repeated keys can't be seen here; parse_strict_json has refused them by then.
  bool object(const json& value, std::string_view record,
              std::initializer_list<std::string_view> keys) {
    if (!value.is_object()) return refuse(std::string(record) + " is not an object");
    for (const auto& member : value.items()) {
      bool listed = false;
      for (const std::string_view key : keys) listed = listed || member.key() == key;
      if (!listed) return refuse("unknown key in " + std::string(record));
    }
    return true;
  }

  // Null is not taken as missing: it goes to read, where each overload refuses it as a wrong type.
  template <class T>
  bool required(const json& object, std::string_view key, T& out) {
    const auto found = object.find(key);
    if (found == object.end()) return refuse(key, "missing");
    return read(*found, key, out);
  }

  // Absent and null both mean "not given".
  template <class T>
  bool optional(const json& object, std::string_view key, std::optional<T>& out) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
      out.reset();
      return true;
    }
    // The optional must hold a value before read can write into it. If read then fails, it is left
    // engaged with an unusable value, which is harmless only because the whole envelope is
    // dropped.
    out.emplace();
    return read(*found, key, *out);
  }

  // Only leaving the key out gives the default; null is a wrong type.
  template <class T>
  bool defaulted(const json& object, std::string_view key, T& out) {
    // When the key is absent, out is not touched, so the default is whatever the record's own
    // construction gave the field.
    const auto found = object.find(key);
    return found == object.end() || read(*found, key, out);
  }

  bool read(const json& value, std::string_view key, std::string& out) {
    if (!value.is_string()) return refuse(key, "not a string");
    out = value.get_ref<const std::string&>();
    return true;
  }

  bool read(const json& value, std::string_view key, bool& out) {
    if (!value.is_boolean()) return refuse(key, "not a boolean");
    out = value.get<bool>();
    return true;
  }

  // JSON integers within the width; fractions, exponents and negative numbers are refused.
  template <class Unsigned>
  requires std::is_unsigned_v<Unsigned> &&
      (!std::is_same_v<Unsigned, bool>)bool read(const json& value, std::string_view key,
                                                 Unsigned& out) {
    // The value is widened to 64 bits first and compared with the target's maximum afterwards, so
    // the final cast can't cut off bits. A number written as 1.0 is a float in the parsed document
    // and fails both type tests, as does an integer too large for 64 bits, which nlohmann stores
    // as a float.
    std::uint64_t number = 0;
    if (value.is_number_unsigned()) {
      number = value.get<std::uint64_t>();
    } else if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
      number = 0;  // "-0" is zero, not a negative number
    } else {
      return refuse(key, "not an unsigned integer");
    }
    // For a 32-bit field 4294967295 passes and 4294967296 is refused.
    if (number > std::numeric_limits<Unsigned>::max()) return refuse(key, "out of range");
    out = static_cast<Unsigned>(number);
    return true;
  }

  // An empty array is accepted. A wrong entry is reported under the array's key, without its
  // position.
  bool read(const json& value, std::string_view key, std::vector<std::string>& out) {
    if (!value.is_array()) return refuse(key, "not an array");
    out.clear();
    out.reserve(value.size());
    for (const json& element : value) {
      if (!element.is_string()) return refuse(key, "entry is not a string");
      out.push_back(element.get_ref<const std::string&>());
    }
    return true;
  }

  // Turns a word into its enumerator through from_word; a word it does not know is refused without
  // being repeated in the failure text.
  template <class Enum>
  requires std::is_enum_v<Enum>
  bool read(const json& value, std::string_view key, Enum& out) {
    if (!value.is_string()) return refuse(key, "not a string");
    const auto parsed = from_word<Enum>(value.get_ref<const std::string&>());
    if (!parsed) return refuse(key, "unknown word");
    out = *parsed;
    return true;
  }

  // Checks types only. The range of limit and the content of cursor are judged later by paged,
  // when a path is built.
  bool read(const json& value, std::string_view, Page& out) {
    return object(value, "page", {"limit", "cursor"}) && required(value, "limit", out.limit) &&
           optional(value, "cursor", out.cursor);
  }

  // Only email and role must be present. The expiry stays text at this stage and is not parsed as
  // a time.
  bool read(const json& value, std::string_view, InvitationDraft& out) {
    return object(value, "invitation",
                  {"email", "role", "teamIds", "inviteeUserId", "expiresAtUtc"}) &&
           required(value, "email", out.email) && required(value, "role", out.role) &&
           defaulted(value, "teamIds", out.team_ids) &&
           optional(value, "inviteeUserId", out.invitee_user_id) &&
           optional(value, "expiresAtUtc", out.expires_at_utc);
  }

  // Start and end are taken as text, with no check of their form or order here. An absent
  // channelId or null leaves the optional empty, whereas null for description, participants or the
  // two flags is refused.
  bool read(const json& value, std::string_view, MeetingDraft& out) {
    return object(value, "meeting",
                  {"title", "description", "startsAtUtc", "endsAtUtc", "visibility", "channelId",
                   "participantMembershipIds", "lobbyEnabled", "channelScoped"}) &&
           required(value, "title", out.title) &&
           defaulted(value, "description", out.description) &&
           required(value, "startsAtUtc", out.starts_at_utc) &&
           required(value, "endsAtUtc", out.ends_at_utc) &&
           required(value, "visibility", out.visibility) &&
           optional(value, "channelId", out.channel_id) &&
           defaulted(value, "participantMembershipIds", out.participant_membership_ids) &&
           defaulted(value, "lobbyEnabled", out.lobby_enabled) &&
           defaulted(value, "channelScoped", out.channel_scoped);
  }

  // Presence and type are all that is settled here: the value of version is not compared and
  // requestId is not matched against the identifier rule. The write translations apply id to the
  // request id themselves.
  bool read(const json& value, std::string_view, Request& out) {
    return object(value, "request",
                  {"version", "requestId", "workspaceId", "operation", "dryRun"}) &&
           required(value, "version", out.version) &&
           required(value, "requestId", out.request_id) &&
           required(value, "workspaceId", out.workspace_id) &&
           required(value, "operation", out.operation) && defaulted(value, "dryRun", out.dry_run);
  }

  // The type has to be looked up by hand first, because the set of allowed keys depends on it. The
  // chosen fields overload then checks all keys of the same object, so an unknown type is reported
  // before an unknown key.
  bool read(const json& value, std::string_view, Operation& out) {
    if (!value.is_object()) return refuse("operation is not an object");
    const auto type = value.find("type");
    if (type == value.end()) return refuse("\"type\": missing");
    if (!type->is_string()) return refuse("\"type\": not a string");
    return variant(value, type->get_ref<const std::string&>(), out.value);
  }

  // Tries the alternatives of the variant in order by compile-time recursion: a tag that differs
  // from alternative 0 moves on to index 1, until operation_count ends the search. A new
  // alternative is found without a change here, but it needs its own fields overload to compile.
  template <std::size_t Index = 0>
  bool variant(const json& value, const std::string& tag, Operation::Variant& out) {
    if constexpr (Index < operation_count) {
      using Variant = std::variant_alternative_t<Index, Operation::Variant>;
      if (tag != Variant::tag) return variant<Index + 1>(value, tag, out);
      Variant operation;
      if (!fields(value, operation)) return false;
      // Reached only after all fields were read, so out never receives a half-read operation.
      out = std::move(operation);
      return true;
    } else {
      return refuse("\"type\": unknown operation");
    }
  }

  // Every fields overload lists "type" because it gets the same object the tag was read from;
  // without it the operation's own tag would be refused as an unknown key. The tag doubles as the
  // record name in failure texts.
  bool fields(const json& v, FilePermissionsList& op) {
    return object(v, op.tag, {"type", "fileId", "page"}) && required(v, "fileId", op.file_id) &&
           required(v, "page", op.page);
  }
  bool fields(const json& v, FilePermissionGrant& op) {
    return object(v, op.tag, {"type", "fileId", "membershipId", "access"}) &&
           required(v, "fileId", op.file_id) && required(v, "membershipId", op.membership_id) &&
           required(v, "access", op.access);
  }
  bool fields(const json& v, FilePermissionRevoke& op) {
    return object(v, op.tag, {"type", "fileId", "membershipId", "expectedUpdatedAtUtc"}) &&
           required(v, "fileId", op.file_id) && required(v, "membershipId", op.membership_id) &&
           required(v, "expectedUpdatedAtUtc", op.expected_updated_at_utc);
  }
  bool fields(const json& v, InvitationsList& op) {
    return object(v, op.tag, {"type", "page"}) && required(v, "page", op.page);
  }
  bool fields(const json& v, InvitationSend& op) {
    return object(v, op.tag, {"type", "invitation"}) && required(v, "invitation", op.invitation);
  }
  bool fields(const json& v, InvitationChange& op) {
    return object(v, op.tag, {"type", "invitationId", "action"}) &&
           required(v, "invitationId", op.invitation_id) && required(v, "action", op.action);
  }
  // Offset and length are only typed here; the translation of this operation bounds them. A null
  // versionId is the same as none.
  bool fields(const json& v, FileReadChunk& op) {
    return object(v, op.tag, {"type", "fileId", "versionId", "offset", "length"}) &&
           required(v, "fileId", op.file_id) && optional(v, "versionId", op.version_id) &&
           required(v, "offset", op.offset) && required(v, "length", op.length);
  }
  bool fields(const json& v, MeetingSchedule& op) {
    return object(v, op.tag, {"type", "meeting"}) && required(v, "meeting", op.meeting);
  }
  bool fields(const json& v, MeetingChange& op) {
    return object(v, op.tag, {"type", "meetingId", "action"}) &&
           required(v, "meetingId", op.meeting_id) && required(v, "action", op.action);
  }
  // Takes no arguments, so even a page is refused as an unknown key.
  bool fields(const json& v, GrantGet& op) { return object(v, op.tag, {"type"}); }
  bool fields(const json& v, WorkspaceGet& op) { return object(v, op.tag, {"type"}); }
  bool fields(const json& v, ChannelsList& op) {
    return object(v, op.tag, {"type", "page"}) && required(v, "page", op.page);
  }
  bool fields(const json& v, ChannelGet& op) {
    return object(v, op.tag, {"type", "channelId"}) && required(v, "channelId", op.channel_id);
  }
  bool fields(const json& v, ConversationsList& op) {
    return object(v, op.tag, {"type", "page"}) && required(v, "page", op.page);
  }
  bool fields(const json& v, MessagesList& op) {
    return object(v, op.tag, {"type", "channelId", "page"}) &&
           required(v, "channelId", op.channel_id) && required(v, "page", op.page);
  }
  bool fields(const json& v, MessageGet& op) {
    return object(v, op.tag, {"type", "channelId", "messageId"}) &&
           required(v, "channelId", op.channel_id) && required(v, "messageId", op.message_id);
  }
  bool fields(const json& v, RepliesList& op) {
    return object(v, op.tag, {"type", "channelId", "messageId", "page"}) &&
           required(v, "channelId", op.channel_id) && required(v, "messageId", op.message_id) &&
           required(v, "page", op.page);
  }
  // Takes a bare limit rather than a page, so a cursor is refused here.
  bool fields(const json& v, MessagesSearch& op) {
    return object(v, op.tag, {"type", "query", "limit"}) && required(v, "query", op.query) &&
           required(v, "limit", op.limit);
  }
  // attachmentFileIds must be given even when there are none, as an empty array. That differs from
  // teamIds and participantMembershipIds, which may be left out.
  bool fields(const json& v, MessageSend& op) {
    return object(v, op.tag,
                  {"type", "channelId", "text", "parentMessageId", "attachmentFileIds"}) &&
           required(v, "channelId", op.channel_id) && required(v, "text", op.text) &&
           optional(v, "parentMessageId", op.parent_message_id) &&
           required(v, "attachmentFileIds", op.attachment_file_ids);
  }
  // Without a folderId the optional stays empty, and the translation then sends no folder filter.
  bool fields(const json& v, FilesList& op) {
    return object(v, op.tag, {"type", "folderId", "page"}) &&
           optional(v, "folderId", op.folder_id) && required(v, "page", op.page);
  }
  bool fields(const json& v, FileGet& op) {
    return object(v, op.tag, {"type", "fileId"}) && required(v, "fileId", op.file_id);
  }
  bool fields(const json& v, MeetingsList& op) {
    return object(v, op.tag, {"type", "channelId", "page"}) &&
           optional(v, "channelId", op.channel_id) && required(v, "page", op.page);
  }
  bool fields(const json& v, MeetingGet& op) {
    return object(v, op.tag, {"type", "meetingId"}) && required(v, "meetingId", op.meeting_id);
  }
  bool fields(const json& v, Open& op) {
    return object(v, op.tag, {"type", "area", "entityId"}) && required(v, "area", op.area) &&
           optional(v, "entityId", op.entity_id);
  }
  // Any string passes here; raw_capability decides which paths are known when
  // Operation::capability is asked.
  bool fields(const json& v, RequestGet& op) {
    return object(v, op.tag, {"type", "path"}) && required(v, "path", op.path);
  }

  // Empty until the first refusal and never cleared, so each envelope needs a fresh Reader.
  std::string error_;
};

}  // namespace

// Works in two stages: parse_strict_json settles the text itself, then Reader settles keys and
// types. A failure of the first stage is passed on as it is, and the envelope is handed out only
// when both succeed.
Result<Envelope> read_envelope(std::string_view body) noexcept {
  try {
    auto document = parse_strict_json(body);
    if (!document) return document.failure();
    Reader reader;
    Envelope envelope;
    if (!reader.envelope(*document, envelope)) return fail(reader.error());
    return envelope;
  } catch (const std::exception&) {
    // The function is noexcept, so an exception that got out, such as a failed allocation, would
    // end the process. It becomes a fixed text instead of the exception's own.
    return fail("envelope could not be read");
  }
}

}  // namespace tavelo::automation_protocol

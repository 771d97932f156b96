// Files, file permissions, invitation changes and meeting changes: reads and writes whose fields
// are identifiers and pages.
#include <limits>

#include "enum_words.h"
#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/rules.h"
#include "timestamp.h"
#include "translation.h"

namespace tavelo::automation_protocol {
namespace {

// The largest chunk one request may ask for; a length of exactly this many bytes still passes.
constexpr std::uint32_t max_chunk_bytes = 1'048'576;

// Joins both ids in without escaping. Callers must have checked them first: the identifier rule
// admits no slash, question mark or percent sign, so neither id can change the shape of the path.
std::string permission_path(const std::string& file_id, const std::string& membership_id) {
  return "files/permissions/file/" + file_id + "/members/" + membership_id;
}

}  // namespace

// The file id is checked before it becomes a path segment, and paged then checks the page and adds
// the query. File id f1 with limit 50 and no cursor gives files/permissions/file/f1?limit=50.
Translation translate(const Frame& frame, const FilePermissionsList& op) {
  if (auto checked = exact_file_id(op.file_id); !checked) return checked.failure();
  auto path = paged("files/permissions/file/" + op.file_id, op.page);
  if (!path) return path.failure();
  return read_call(frame, *path);
}

// Writes check the request id, which the reads in these translations do not. The checks run in a
// fixed order and the first failure is the one returned.
Translation translate(const Frame& frame, const FilePermissionGrant& op) {
  if (auto checked = id(frame.request.request_id); !checked) return checked.failure();
  if (auto checked = exact_file_id(op.file_id); !checked) return checked.failure();
  if (auto checked = id(op.membership_id); !checked) return checked.failure();
  nlohmann::json body = nlohmann::json::object();
  body["access"] = std::string(word_of(op.access));
  return write_call(frame, "PUT", permission_path(op.file_id, op.membership_id), std::move(body));
}

Translation translate(const Frame& frame, const FilePermissionRevoke& op) {
  if (auto checked = id(frame.request.request_id); !checked) return checked.failure();
  // Parsed only to test its form; the resulting instant is dropped. Standing before the id checks,
  // a malformed time is reported ahead of a malformed file id.
  if (!parse_timestamp(op.expected_updated_at_utc)) return refusal(messages::permission_version);
  if (auto checked = exact_file_id(op.file_id); !checked) return checked.failure();
  if (auto checked = id(op.membership_id); !checked) return checked.failure();
  nlohmann::json body = nlohmann::json::object();
  // The service compares this text with its own version stamp, so it goes on as received.
  body["expectedUpdatedAtUtc"] = op.expected_updated_at_utc;
  return write_call(frame, "DELETE", permission_path(op.file_id, op.membership_id),
                    std::move(body));
}

Translation translate(const Frame& frame, const InvitationsList& op) {
  auto path = paged("invitations", op.page);
  if (!path) return path.failure();
  return read_call(frame, *path);
}

Translation translate(const Frame& frame, const InvitationChange& op) {
  if (auto checked = id(frame.request.request_id); !checked) return checked.failure();
  if (auto checked = id(op.invitation_id); !checked) return checked.failure();
  const std::string path = "invitations/" + op.invitation_id;
  // Resend is the one action with a route of its own; every other value of the enumeration falls
  // through to the DELETE below. A new action therefore needs its own branch, or it would delete
  // the invitation.
  if (op.action == InvitationAction::resend) {
    return write_call(frame, "POST", path + "/resend", nlohmann::json::object());
  }
  return write_call(frame, "DELETE", path, nlohmann::json::object());
}

Translation translate(const Frame& frame, const FileReadChunk& op) {
  if (auto checked = exact_file_id(op.file_id); !checked) return checked.failure();
  // The offset is compared with the maximum minus length, not added to it, since the sum could
  // wrap around to a small number. The length test comes first, so the subtraction works on 1 to
  // 1048576. With length 1 the greatest offset that passes is 18446744073709551614.
  if (op.length < 1 || op.length > max_chunk_bytes ||
      op.offset > std::numeric_limits<std::uint64_t>::max() - op.length) {
    return refusal(messages::file_chunk);
  }
  std::string path = "files/" + op.file_id + "/download";
  if (op.version_id) {
    if (auto checked = id(*op.version_id); !checked) return checked.failure();
    // The id goes into the query unescaped, which works because every character the identifier
    // rule allows also stays as it is in form encoding.
    path += "?versionId=" + *op.version_id;
  }
  // The call fetches the version's download plan; the caller reads the byte range itself.
  return read_call(frame, path);
}

// The action's word is the last path segment, so changing a word in the enumeration also changes
// the route that is called.
Translation translate(const Frame& frame, const MeetingChange& op) {
  if (auto checked = id(frame.request.request_id); !checked) return checked.failure();
  if (auto checked = id(op.meeting_id); !checked) return checked.failure();
  return write_call(frame, "POST",
                    "meetings/" + op.meeting_id + "/" + std::string(word_of(op.action)),
                    nlohmann::json::object());
}

Translation translate(const Frame& frame, const FilesList& op) {
  QueryPairs extra;
  if (op.folder_id) {
    // A folder id may be named like a reserved route; only file ids may not.
    if (auto checked = id(*op.folder_id); !checked) return checked.failure();
    // Extra pairs come after limit and cursor: folder f1 with limit 20 gives
    // files?limit=20&folderId=f1.
    extra.emplace_back("folderId", *op.folder_id);
  }
  auto path = paged("files", op.page, extra);
  if (!path) return path.failure();
  return read_call(frame, *path);
}

// Uses the stricter file rule because a file id of folders or quarantine, in any letter case,
// would name a route instead of a file.
Translation translate(const Frame& frame, const FileGet& op) {
  if (auto checked = exact_file_id(op.file_id); !checked) return checked.failure();
  return read_call(frame, "files/" + op.file_id);
}

Translation translate(const Frame& frame, const MeetingsList& op) {
  QueryPairs extra;
  if (op.channel_id) {
    if (auto checked = id(*op.channel_id); !checked) return checked.failure();
    // The filter is added only when a channel was given; otherwise the query carries just the
    // page.
    extra.emplace_back("channelId", *op.channel_id);
  }
  auto path = paged("meetings", op.page, extra);
  if (!path) return path.failure();
  return read_call(frame, *path);
}

// The plain identifier rule is enough here, as the reserved names concern file ids only.
Translation translate(const Frame& frame, const MeetingGet& op) {
  if (auto checked = id(op.meeting_id); !checked) return checked.failure();
  return read_call(frame, "meetings/" + op.meeting_id);
}

}  // namespace tavelo::automation_protocol

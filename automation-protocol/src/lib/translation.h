/*
 * Declares the step that turns one typed operation of a request into an HTTP-style call on the
 * workspace API. An overload of translate exists per operation type, so the argument's type alone
 * picks the rule that runs. Each starts from a Frame, checks the operation's own fields, and ends
 * in one of the four shared helpers or in the failure of a check. The result has three outcomes: a
 * failure, a success holding a call, and a success holding none.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tavelo/automation_protocol/request.h"

namespace tavelo::automation_protocol {

using Translation = Result<std::optional<ApiCall>>;

// What every operation's translation starts from: the request and its checked path prefix.
struct Frame {
  // Held by reference, so a Frame must not outlive the request it was built from.
  const Request& request;
  std::string prefix;  // "/api/workspaces/v1/" and the workspace id
};

[[nodiscard]] Translation refusal(std::string_view message);
[[nodiscard]] Translation no_call();
// The path is relative to the frame's prefix and carries no leading slash, as in "channels/" plus
// an id.
[[nodiscard]] Translation read_call(const Frame& frame, std::string_view relative_path);
// The body gains "clientRequestId"; the caller has checked the request id.
[[nodiscard]] Translation write_call(const Frame& frame, std::string_view method,
                                     std::string_view relative_path, nlohmann::json body);

// An operation type without an overload here fails to compile where it is translated, unless it
// converts to one of these.
Translation translate(const Frame& frame, const FilePermissionsList& op);
Translation translate(const Frame& frame, const FilePermissionGrant& op);
Translation translate(const Frame& frame, const FilePermissionRevoke& op);
Translation translate(const Frame& frame, const InvitationsList& op);
Translation translate(const Frame& frame, const InvitationSend& op);
Translation translate(const Frame& frame, const InvitationChange& op);
Translation translate(const Frame& frame, const FileReadChunk& op);
Translation translate(const Frame& frame, const MeetingSchedule& op);
Translation translate(const Frame& frame, const MeetingChange& op);
Translation translate(const Frame& frame, const GrantGet& op);
Translation translate(const Frame& frame, const WorkspaceGet& op);
Translation translate(const Frame& frame, const ChannelsList& op);
Translation translate(const Frame& frame, const ChannelGet& op);
Translation translate(const Frame& frame, const ConversationsList& op);
Translation translate(const Frame& frame, const MessagesList& op);
Translation translate(const Frame& frame, const MessageGet& op);
Translation translate(const Frame& frame, const RepliesList& op);
Translation translate(const Frame& frame, const MessagesSearch& op);
Translation translate(const Frame& frame, const MessageSend& op);
Translation translate(const Frame& frame, const FilesList& op);
Translation translate(const Frame& frame, const FileGet& op);
Translation translate(const Frame& frame, const MeetingsList& op);
Translation translate(const Frame& frame, const MeetingGet& op);
Translation translate(const Frame& frame, const Open& op);
Translation translate(const Frame& frame, const RequestGet& op);

// The area and entity rule of "open", shared by both translations.
[[nodiscard]] Result<void> check_open(const Open& op);

}  // namespace tavelo::automation_protocol

#pragma once

#include <optional>
#include <string>
#include <variant>

#include "auth/desktop_auth_state.h"
#include "common/result.h"
#include "json/json.h"
#include "json/value_reader.h"
#include "workspaces/workspace_settings.h"

namespace tavelo::workspaces {

struct NotificationContext {};
struct NotificationInbox {
  std::optional<std::string> cursor;
};
struct NotificationPreference {};
struct ConversationPreference {
  std::string conversation_id;
};

using WorkspaceNotificationRead = std::variant<NotificationContext, NotificationInbox,
                                               NotificationPreference, ConversationPreference>;

// The GET path of a read (none for the context), the workspace id inserted as given.
[[nodiscard]] Result<std::optional<std::string>> notification_read_path(
    std::string_view workspace_id, const WorkspaceNotificationRead& read);

// The session's membership id when the session belongs to the expected user and membership.
[[nodiscard]] Result<std::string> validate_notification_access(
    const Json& access, std::string_view workspace_id, std::string_view expected_user_id,
    const std::optional<std::string>& expected_membership_id, bool membership_required);

// One fresh session exchange and at most one GET; the lease state is not involved.
[[nodiscard]] async::Task<Result<OrderedJson>> tavelo_workspace_notification_read(
    const auth::DesktopAuthState& auth, const WorkspaceSettings& settings, std::string workspace_id,
    std::string expected_user_id, std::optional<std::string> expected_membership_id,
    WorkspaceNotificationRead read);

}  // namespace tavelo::workspaces

namespace tavelo::json {

template <>
struct FromJson<workspaces::WorkspaceNotificationRead> {
  static Result<workspaces::WorkspaceNotificationRead> read(const Json& value);
};

}  // namespace tavelo::json

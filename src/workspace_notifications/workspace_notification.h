#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"
#include "json/value_reader.h"
#include "push/push_state.h"

namespace tavelo::workspace_notifications {

// The argument of tavelo_workspace_notify.
struct WorkspaceNotification {
  std::string notification_id;  // `notificationId`
  std::string title;
  std::string body;
  std::string deep_link;  // `deepLink`
};

// The longest title and body a workspace notification may carry, in bytes.
inline constexpr std::size_t kMaxTitleBytes = 1024;
inline constexpr std::size_t kMaxBodyBytes = 4096;

// Lengths, identifier characters and the workspace link; the error is the text to show.
[[nodiscard]] Result<void> validate(const WorkspaceNotification& notification);

// Hands the notification to the desktop's service; its click event carries the deep link.
[[nodiscard]] async::Task<Result<void>> show(const push::PushState& state,
                                             WorkspaceNotification notification,
                                             std::string task_failed_text);

// tavelo_workspace_notify: validate, then show.
[[nodiscard]] async::Task<Result<void>> workspace_notify(const push::PushState& state,
                                                         WorkspaceNotification notification);

// tavelo_notification_test: a notification that leads to the chats, shown only with permission.
[[nodiscard]] async::Task<Result<void>> notification_test(const push::PushState& state,
                                                          std::string title, std::string body);

inline constexpr const char* kTestNotificationId = "tavelo-notification-test";
inline constexpr const char* kTestNotificationLink = "tavelo://chats";

}  // namespace tavelo::workspace_notifications

namespace tavelo::json {

template <>
struct FromJson<workspace_notifications::WorkspaceNotification> {
  static Result<workspace_notifications::WorkspaceNotification> read(const Json& value);
};

}  // namespace tavelo::json

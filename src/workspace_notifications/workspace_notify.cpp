/*
 * Posts desktop notifications for a workspace and for a test message, and reads a notification
 * from JSON. Both entry points check their input first and then hand over to show, which refuses
 * NUL bytes, builds the request and awaits the notifier held by the push state. The test also
 * needs the notification permission to be granted. Each entry point passes its own failure text,
 * used when the post yields no result.
 */
#include "notification_permission/notification_permission.h"
#include "workspace_notifications/workspace_notification.h"

namespace tavelo::workspace_notifications {

namespace {

constexpr const char* kNotifyTaskFailedText = "Native workspace notification task failed.";
constexpr const char* kTestTaskFailedText = "Test notification task failed.";
constexpr const char* kNoServiceText = "System notification failed.";

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

async::Task<Result<void>> show(const push::PushState& state, WorkspaceNotification notification,
                               std::string task_failed_text) {
  // D-Bus strings cannot hold NUL, so these are refused before anything is sent.
  if (has_nul(notification.notification_id)) co_return fail("Invalid notification ID.");
  if (has_nul(notification.title)) co_return fail("Invalid notification title.");
  if (has_nul(notification.body)) co_return fail("Invalid notification body.");
  if (has_nul(notification.deep_link)) co_return fail("Invalid notification link.");

  // The null check and the post below both use this local, so they act on the same notifier.
  const auto notifier = state.notifier;
  if (!notifier) co_return fail(kNoServiceText);
  push::NotificationRequest request;
  request.id = std::move(notification.notification_id);
  request.title = std::move(notification.title);
  request.body = std::move(notification.body);
  request.user_info =
      Json{{"deepLink", std::move(notification.deep_link)}, {"taveloWorkspaceLocal", true}};
  // The answer has two layers: an empty outer one gets the caller's failure text, while the inner
  // success or failure goes back unchanged.
  auto posted = co_await notifier->post(std::move(request));
  if (!posted) co_return fail(std::move(task_failed_text));
  co_return std::move(*posted);
}

async::Task<Result<void>> workspace_notify(const push::PushState& state,
                                           WorkspaceNotification notification) {
  if (auto valid = validate(notification); !valid) co_return valid;
  std::string task_failed = kNotifyTaskFailedText;
  co_return co_await show(state, std::move(notification), std::move(task_failed));
}

async::Task<Result<void>> notification_test(const push::PushState& state, std::string title,
                                            std::string body) {
  // Sizes count bytes, so "ä" in UTF-8 takes two. An empty title is refused, an empty body is
  // allowed, and a text exactly at its limit passes.
  if (title.empty() || title.size() > kMaxTitleBytes || body.size() > kMaxBodyBytes) {
    co_return fail("Invalid test notification.");
  }
  auto permission = co_await notification_permission::notification_permission(state, false);
  if (!permission) co_return permission.failure();
  // Any answer other than exactly "granted" ends the test before a notification is built.
  if (*permission != "granted") co_return fail("System notifications are not permitted.");
  WorkspaceNotification notification{kTestNotificationId, std::move(title), std::move(body),
                                     kTestNotificationLink};
  std::string task_failed = kTestTaskFailedText;
  co_return co_await show(state, std::move(notification), std::move(task_failed));
}

}  // namespace tavelo::workspace_notifications

namespace tavelo::json {

Result<workspace_notifications::WorkspaceNotification>
FromJson<workspace_notifications::WorkspaceNotification>::read(const Json& value) {
  constexpr const char* kName = "WorkspaceNotification";
  Json object = value;
  // A record may also come as an array in the order ID, title, body, link. ["n1", "Hi", "Text",
  // "x"] is rewritten as an object with named fields, so both forms pass through the same reader
  // below.
  if (value.is_array()) {
    if (value.size() != 4) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected struct " + kName +
                  " with 4 elements");
    }
    object = Json{{"notificationId", value[0]},
                  {"title", value[1]},
                  {"body", value[2]},
                  {"deepLink", value[3]}};
  }
  workspace_notifications::WorkspaceNotification notification;
  RecordReader reader(object, kName);
  reader.required("notificationId", notification.notification_id)
      .required("title", notification.title)
      .required("body", notification.body)
      .required("deepLink", notification.deep_link);
  return reader.finish(std::move(notification));
}

}  // namespace tavelo::json

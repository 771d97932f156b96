#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "common/result.h"
#include "json/json.h"

namespace tavelo::push {

// One local notification. `user_info` is a JSON object handed back with the click event.
struct NotificationRequest {
  std::string id;  // a later post with the same id replaces the shown notification
  std::string title;
  std::string body;  // plain text; the notifier escapes it where the server reads markup
  Json user_info = Json::object();
};

// Whether the desktop offers a notification service right now.
enum class ServiceStatus {
  available,   // the service answered
  absent,      // the bus has no notification service and cannot start one
  unreadable,  // no bus, no answer in time, or another failure
};

// What the notifier reports back; both may run on any thread of the notifier.
struct NotifierCallbacks {
  std::function<void(const Json& user_info)> on_click;
  std::function<void(const std::string& id)> on_dismiss;
};

// The desktop's notification service. Every call may block, so tasks reach it through
// NotifierAccess.
class Notifier {
 public:
  virtual ~Notifier() = default;

  // Shows the notification with a default action; blocks until the service accepted it or
  // the notifier's delivery time-out passed. Errors are the texts for the front end.
  virtual Result<void> post(const NotificationRequest& request) = 0;

  // Takes the notification posted with `id` off the screen, if it is still shown; blocks as
  // `post` does. A notifier that cannot withdraw leaves it shown.
  virtual void withdraw(const std::string& /*id*/) {}

  // Asks the service for its presence, waiting at most `timeout`.
  virtual ServiceStatus status(std::chrono::milliseconds timeout) = 0;
};

inline constexpr const char* kNotificationDeliveryFailedText =
    "System notification could not be delivered.";
inline constexpr const char* kNotificationTimedOutText = "System notification timed out.";

}  // namespace tavelo::push

/*
 * Asks the notifier for the service status within a time limit and maps the answer to "granted",
 * "denied" or a failure.
 */
#include "notification_permission/notification_permission.h"

namespace tavelo::notification_permission {

Result<std::string> permission_text(push::ServiceStatus status) {
  switch (status) {
    case push::ServiceStatus::available:
      return std::string("granted");
    case push::ServiceStatus::absent:
      return std::string("denied");
    case push::ServiceStatus::unreadable:
      break;
  }
  return fail(kStatusUnreadableText);
}

async::Task<Result<std::string>> notification_permission(const push::PushState& state,
                                                         bool /*request*/) {
  // This copy of the shared pointer keeps the notifier alive across the suspension below.
  const auto notifier = state.notifier;
  if (!notifier) co_return fail(kStatusUnreadableText);
  auto status = co_await notifier->status(kPermissionTimeout);
  // An empty optional means the job threw, which is reported differently from an unreadable
  // status.
  if (!status) co_return fail(kPermissionTaskFailedText);
  co_return permission_text(*status);
}

}  // namespace tavelo::notification_permission

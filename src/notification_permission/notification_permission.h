#pragma once

#include <chrono>
#include <string>

#include "common/result.h"
#include "push/notifier.h"
#include "push/push_state.h"

namespace tavelo::notification_permission {

// This desktop has no permission prompt: a notification service that answers may show
// notifications ("granted"), a bus without one cannot ("denied"), and anything else leaves
// the answer unknown. "default" never arises here.
[[nodiscard]] Result<std::string> permission_text(push::ServiceStatus status);

// How long the service may take to answer; with no prompt, asking takes no longer than reading.
inline constexpr std::chrono::seconds kPermissionTimeout{10};

inline constexpr const char* kStatusUnreadableText =
    "System notification status could not be read.";
inline constexpr const char* kPermissionTaskFailedText = "Notification permission task failed.";

// `request` would show a prompt where the desktop has one; here it reads the same answer.
[[nodiscard]] async::Task<Result<std::string>> notification_permission(const push::PushState& state,
                                                                       bool request);

}  // namespace tavelo::notification_permission

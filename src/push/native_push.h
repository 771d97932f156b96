#pragma once

#include <string>

#include "auth/desktop_auth_state.h"
#include "common/result.h"
#include "json/json.h"
#include "json/value_reader.h"
#include "push/push_state.h"

namespace tavelo::push {

// What tavelo_register_native_push answers; a device token never appears here.
struct NativePushRegistrationResult {
  std::string status;
  std::string provider;
  std::string platform;
  bool notifications_authorized = false;  // `notificationsAuthorized`
  std::string message;
};

[[nodiscard]] OrderedJson to_json(const NativePushRegistrationResult& result);

// The argument of tavelo_update_native_push_preferences.
struct NativePushPreferencesRequest {
  bool message_preview_enabled = false;  // `messagePreviewEnabled`
};

inline constexpr const char* kPushUnavailableText =
    "Native Pushzustellung ist auf diesem System nicht verfügbar.";

// This desktop has no OS push service and no device token, so registration always ends in
// the failed form and the backend is never told of a channel.
[[nodiscard]] NativePushRegistrationResult register_native_push();

// The queued clicks as a JSON array, oldest first; the queue is empty afterwards.
[[nodiscard]] Result<Json> take_events(const PushState& state);

// {messagePreviewEnabled}: this installation's entry in the backend's device list.
[[nodiscard]] async::Task<Result<Json>> get_native_push_preferences(
    const auth::DesktopAuthState& state);

// {messagePreviewEnabled}: what the backend answers to the change, not what was asked for.
[[nodiscard]] async::Task<Result<Json>> update_native_push_preferences(
    const auth::DesktopAuthState& state, NativePushPreferencesRequest request);

}  // namespace tavelo::push

namespace tavelo::json {

template <>
struct FromJson<push::NativePushPreferencesRequest> {
  static Result<push::NativePushPreferencesRequest> read(const Json& value);
};

}  // namespace tavelo::json

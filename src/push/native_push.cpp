/*
 * Answers the push commands on a desktop without an OS push service. Registration is a fixed
 * failure, and queued clicks are drained into a JSON array. The message preview setting lives in
 * the backend: reading and changing it both fetch the installation id first, then make one API
 * request, and pass on the first failure unchanged. The reader at the end builds the argument of
 * the change from JSON.
 */
#include "push/native_push.h"

#include "auth/api_request_proxy.h"
#include "auth/keyring.h"

namespace tavelo::push {

namespace {

Json preferences(bool message_preview_enabled) {
  // The double braces make an object: a list whose one element is a pair starting with a string is
  // read as key and value.
  return Json{{"messagePreviewEnabled", message_preview_enabled}};
}

// Only a JSON boolean true counts. A missing key, null, 1, "true" or a value that is not an object
// gives false.
bool is_true(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

OrderedJson to_json(const NativePushRegistrationResult& result) {
  // An ordered object keeps insertion order, so the order of these assignments is the order of the
  // keys in the reply.
  OrderedJson out = OrderedJson::object();
  out["status"] = result.status;
  out["provider"] = result.provider;
  out["platform"] = result.platform;
  out["notificationsAuthorized"] = result.notifications_authorized;
  out["message"] = result.message;
  return out;
}

NativePushRegistrationResult register_native_push() {
  return NativePushRegistrationResult{"failed", "none", "linux", false, kPushUnavailableText};
}

Result<Json> take_events(const PushState& state) {
  Json events = Json::array();
  for (auto& event : state.clicks->take()) events.push_back(std::move(event));
  return events;
}

async::Task<Result<Json>> get_native_push_preferences(const auth::DesktopAuthState& state) {
  auto installation = co_await auth::installation_id(state);
  if (!installation) co_return installation.failure();
  std::string method = "GET";
  std::string path = "/api/mobile/devices";
  std::optional<Json> body;
  auto devices =
      co_await auth::tavelo_api_request(state, std::move(method), std::move(path), std::move(body));
  if (!devices) co_return devices.failure();

  // The first entry of this installation decides, even when a later one says otherwise.
  bool enabled = false;
  // An answer that is not an array counts as an empty device list and yields false, not a failure.
  if (devices->is_array()) {
    for (const auto& device : *devices) {
      if (!device.is_object()) continue;
      const auto id = device.find("installationId");
      // The type is checked before get, which would throw on an id that is not a string.
      if (id == device.end() || !id->is_string() || id->get<std::string>() != *installation) {
        continue;
      }
      enabled = is_true(device, "messagePreviewEnabled");
      break;
    }
  }
  co_return preferences(enabled);
}

async::Task<Result<Json>> update_native_push_preferences(const auth::DesktopAuthState& state,
                                                         NativePushPreferencesRequest request) {
  auto installation = co_await auth::installation_id(state);
  if (!installation) co_return installation.failure();
  std::string method = "PATCH";
  std::string path = "/api/mobile/devices/" + *installation + "/push/preferences";
  std::optional<Json> body = preferences(request.message_preview_enabled);
  auto answer =
      co_await auth::tavelo_api_request(state, std::move(method), std::move(path), std::move(body));
  if (!answer) co_return answer.failure();
  // An answer without the flag reports false, even when the request asked for true.
  co_return preferences(is_true(*answer, "messagePreviewEnabled"));
}

}  // namespace tavelo::push

namespace tavelo::json {

Result<push::NativePushPreferencesRequest> FromJson<push::NativePushPreferencesRequest>::read(
    const Json& value) {
  constexpr const char* kName = "NativePushPreferencesRequest";
  Json object = value;
  // The record may also come as an array of its fields: [true] is rewritten to
  // {"messagePreviewEnabled": true}, while [] fails with "invalid length 0, expected struct
  // NativePushPreferencesRequest with 1 element".
  if (value.is_array()) {
    if (value.size() != 1) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected struct " + kName +
                  " with 1 element");
    }
    // From here both forms go through the same reader, so the field's type is checked in one
    // place.
    object = Json{{"messagePreviewEnabled", value[0]}};
  }
  push::NativePushPreferencesRequest request;
  RecordReader reader(object, kName);
  reader.required("messagePreviewEnabled", request.message_preview_enabled);
  return reader.finish(request);
}

}  // namespace tavelo::json

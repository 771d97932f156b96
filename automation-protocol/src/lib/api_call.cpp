/*
 * Turns a request into the API call it stands for. Request::api_call checks the workspace ID,
 * builds the path prefix shared by the calls, and dispatches to a translate overload, which ends
 * in one of the small helpers here: refusal, no_call, read_call or write_call.
 */
#include "tavelo/automation_protocol/api_call.h"

#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/rules.h"
#include "translation.h"

namespace tavelo::automation_protocol {

nlohmann::json ApiCall::serialize() const {
  nlohmann::json value = nlohmann::json::object();
  value["method"] = method;
  value["path"] = path;
  value["body"] = body;
  return value;
}

Translation refusal(std::string_view message) { return fail(std::string(message)); }

// A success that holds an empty optional, so callers must tell it apart from a failure.
Translation no_call() { return std::optional<ApiCall>{}; }

Translation read_call(const Frame& frame, std::string_view relative_path) {
  return std::optional<ApiCall>{
      ApiCall{"GET", frame.prefix + "/" + std::string(relative_path), nullptr}};
}

Translation write_call(const Frame& frame, std::string_view method, std::string_view relative_path,
                       nlohmann::json body) {
  // Added last, so it replaces an equally named key. The body must be an object or null; indexing
  // another JSON type by key throws.
  body["clientRequestId"] = frame.request.request_id;
  return std::optional<ApiCall>{ApiCall{
      std::string(method), frame.prefix + "/" + std::string(relative_path), std::move(body)}};
}

Result<std::optional<ApiCall>> Request::api_call() const noexcept {
  try {
    // Must come first, because the ID is pasted into the path unescaped.
    if (auto checked = id(workspace_id); !checked) return checked.failure();
    const Frame frame{*this, "/api/workspaces/v1/" + workspace_id};
    return std::visit([&](const auto& op) { return translate(frame, op); }, operation.value);
  } catch (const std::exception&) {
    return fail(std::string(messages::unexpected));
  }
}

}  // namespace tavelo::automation_protocol

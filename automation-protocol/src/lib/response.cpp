/*
 * Creates responses and writes them as one line of JSON. The braces and keys are put together by
 * hand, while each text and the data go through compact for quoting and escaping.
 */
#include "tavelo/automation_protocol/response.h"

#include "tavelo/automation_protocol/messages.h"

namespace tavelo::automation_protocol {
namespace {

// Compact text that never throws on bytes that are not UTF-8.
std::string compact(const nlohmann::json& value) {
  // Indent -1 keeps the output on one line, and invalid bytes are written as the Unicode
  // replacement character.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string ProtocolError::serialize() const {
  return "{\"code\":" + compact(code) + ",\"message\":" + compact(message) + "}";
}

Response Response::success(std::string request_id, nlohmann::json data) {
  // The values are matched to the members of Response by position, so reordering those members
  // means changing this and rejected too.
  return Response{1, std::move(request_id), true, std::move(data), std::nullopt};
}

Response Response::rejected(std::string request_id) {
  return Response{
      1, std::move(request_id), false, nullptr,
      ProtocolError{std::string(messages::rejected_code), std::string(messages::rejected)}};
}

// Fixes the key order as version, requestId, ok, data, error; a default nlohmann object would sort
// them by name. Error is written as null when there is none, so all five keys are present.
std::string Response::serialize() const {
  std::string text = "{\"version\":" + std::to_string(version);
  text += ",\"requestId\":" + compact(request_id);
  text += ok ? ",\"ok\":true" : ",\"ok\":false";
  text += ",\"data\":" + compact(data);
  text += ",\"error\":" + (error ? error->serialize() : std::string("null"));
  text += "}";
  return text;
}

}  // namespace tavelo::automation_protocol

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "auth/session_services.h"
#include "common/result.h"
#include "http/request.h"
#include "json/json.h"
#include "json/value_reader.h"

namespace tavelo::auth {

// HTTP 401 is its own case; every other failure is the text to show.
class ApiError {
 public:
  [[nodiscard]] static ApiError Unauthorized() { return ApiError(true, {}); }
  [[nodiscard]] static ApiError Message(std::string text) {
    return ApiError(false, std::move(text));
  }
  [[nodiscard]] bool unauthorized() const { return unauthorized_; }
  // The text for the front end; the unauthorized case reads as the session-expired text.
  [[nodiscard]] std::string message() const;

 private:
  ApiError(bool unauthorized, std::string text)
      : unauthorized_(unauthorized), text_(std::move(text)) {}
  bool unauthorized_;
  std::string text_;
};

using ApiResult = std::variant<Json, ApiError>;

// A proxied request from the front end.
struct ApiRequest {
  std::string method;
  std::string path;
  std::optional<Json> body;  // absent and null both send no body
};

inline constexpr const char* kMobileApiPathPrefix = "/api/mobile/";

// Nothing, or "Der API-Pfad ist nicht erlaubt.".
[[nodiscard]] Result<void> validate_api_path(std::string_view path);

// Turns a mobile-API response into its JSON value or an ApiError.
[[nodiscard]] ApiResult parse_api_response(http::Response response);

// From a task: one JSON request to the mobile API on a new client. No retry here.
[[nodiscard]] async::Task<ApiResult> send_json(const SessionServices& services, std::string method,
                                               std::string path, std::optional<Json> body,
                                               std::optional<std::string> bearer);

}  // namespace tavelo::auth

namespace tavelo::json {

// An object with `method`, `path` and optional `body`, or an array of exactly those three.
template <>
struct FromJson<auth::ApiRequest> {
  static Result<auth::ApiRequest> read(const Json& value);
};

// The same rules for the other request records of this shape.
Result<auth::ApiRequest> read_request_record(const Json& value, std::string_view record_name);

}  // namespace tavelo::json

/*
 * Sends the front end's JSON requests to the mobile API and turns the answers into a value or an
 * ApiError. send_json checks the path, builds the request, sends it and passes the answer to
 * parse_api_response; a failure at any step ends it with a message. Status 401 stays a separate
 * case throughout, so callers can tell it from other failures. The record readers at the end build
 * an ApiRequest from JSON but leave its path unchecked until send_json.
 */
#include "auth/mobile_api.h"

#include <algorithm>

#include "auth/session_texts.h"
#include "http/client_kinds.h"
#include "json/service_answer.h"
#include "url/routed_path.h"

namespace tavelo::auth {

namespace {

// True for empty text as well, which is how a success without a body is recognised.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

// The slash in the prefix keeps out neighbours such as "/api/mobile/messengers".
bool is_messenger_path(std::string_view path) {
  return path == "/api/mobile/messenger" || path.starts_with("/api/mobile/messenger/");
}

}  // namespace

std::string ApiError::message() const { return unauthorized_ ? kSessionExpiredText : text_; }

Result<void> validate_api_path(std::string_view path) {
  const auto refused = [] { return fail("Der API-Pfad ist nicht erlaubt."); };
  if (!path.starts_with(kMobileApiPathPrefix)) return refused();
  // Searched in the whole path, query included, so a query value holding ".." is refused as well.
  for (std::string_view forbidden : {"://", "\\", "..", "#", "\t", "\n", "\r"}) {
    if (path.find(forbidden) != std::string_view::npos) return refused();
  }
  // Catches a dot written as an escape in either case, as in "/api/mobile/%2E%2e/x", which the
  // search for ".." misses.
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] == '%' && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) {
      return refused();
    }
  }
  if (!url::routed_path(url::path_before_query(path))) return refused();
  return {};
}

ApiResult parse_api_response(http::Response response) {
  // Decided on the status alone, before the body is looked at.
  if (response.status == 401) return ApiError::Unauthorized();
  const std::string& text = response.body;
  if (response.status < 200 || response.status > 299) {
    const Json body = json::read_error_answer(text);
    if (body.is_object()) {
      // A `detail` that is present but not a string, such as a list, leads to the status text;
      // `message` is tried only when `detail` is absent.
      if (auto detail = body.find("detail"); detail != body.end()) {
        if (detail->is_string()) return ApiError::Message(detail->get<std::string>());
      } else if (auto message = body.find("message");
                 message != body.end() && message->is_string()) {
        return ApiError::Message(message->get<std::string>());
      }
    }
    return ApiError::Message("Tavelo API antwortete mit Status " + std::to_string(response.status) +
                             ".");
  }
  // A blank success body counts as an empty object, since it would not parse as JSON.
  if (is_blank(text)) return Json::object();
  auto body = json::read_answer(text);
  if (!body) return ApiError::Message(body.error());
  return std::move(body).value();
}

async::Task<ApiResult> send_json(const SessionServices& services, std::string method,
                                 std::string path, std::optional<Json> body,
                                 std::optional<std::string> bearer) {
  // Checked before anything is built, because the path is appended to the base URL as it stands.
  if (auto checked = validate_api_path(path); !checked)
    co_return ApiError::Message(checked.error());
  auto client = services.http.make(http::json_api_client());
  if (!client) co_return ApiError::Message(client.error());

  http::Request request;
  request.method = std::move(method);
  request.url = services.mobile.base_url + path;
  request.headers = {{"Accept", "application/json"},
                     {"x-fenro-app-id", "tavelo"},
                     {"x-fenro-app-bundle-id", "com.fenro.tavelo"},
                     {"x-fenro-platform", "macos"}};
  if (is_messenger_path(path))
    request.headers.push_back({"x-fenro-messenger-contract-version", "4"});
  if (bearer) request.headers.push_back({"Authorization", "Bearer " + *bearer, true});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    // Json objects keep their keys in byte order, whatever order the front end sent.
    request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  auto response = co_await client->send(std::move(request));
  if (!response) co_return ApiError::Message(response.error());
  // The clock gets the date of every answer that arrives, error statuses included, and must read
  // it before the response is moved away.
  services.service_clock->heard(response->header("Date"));
  co_return parse_api_response(std::move(response).value());
}

}  // namespace tavelo::auth

namespace tavelo::json {

Result<auth::ApiRequest> read_request_record(const Json& value, std::string_view record_name) {
  const std::string expected = "struct " + std::string(record_name);
  Json object = value;
  // The array form is positional and needs all three places, so a missing body is written as null:
  // ["GET", "/api/mobile/x", null]. It becomes an object here so both forms share the reader
  // below.
  if (value.is_array()) {
    if (value.size() != 3) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected " + expected +
                  " with 3 elements");
    }
    object = Json{{"method", value[0]}, {"path", value[1]}, {"body", value[2]}};
  } else if (!value.is_object()) {
    return invalid_type(value, expected);
  }
  auth::ApiRequest request;
  RecordReader reader(object, record_name);
  reader.required("method", request.method)
      .required("path", request.path)
      .optional("body", request.body);
  return reader.finish(std::move(request));
}

Result<auth::ApiRequest> FromJson<auth::ApiRequest>::read(const Json& value) {
  return read_request_record(value, "ApiRequest");
}

}  // namespace tavelo::json

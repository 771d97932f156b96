/*
 * Sends one JSON request to the documents service and turns whatever comes back into either a JSON
 * value or a DocumentsError. send_json checks the path, builds the request and hands the response
 * to parse_connector_response, so callers have a single result to inspect for local, network and
 * service failures. required_string and request_id serve the callers on either side of that
 * exchange: one picks fields out of an answer, the other marks a request body.
 */
#include "documents/connector_client.h"

#include <algorithm>
#include <chrono>

#include "auth/keyring.h"
#include "auth/unicode_trim.h"
#include "documents/connector_paths.h"
#include "http/client.h"
#include "json/service_answer.h"

namespace tavelo::documents {

namespace {

// Only ASCII whitespace counts here, and an empty text is blank because all_of holds for an empty
// range.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

std::optional<std::string> string_field(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string request_id() { return auth::random_url_safe(32); }

// A missing key, a value of another type and a string of whitespace all end in the same error,
// which names the key but not the value.
Result<std::string> required_string(const Json& value, std::string_view key) {
  if (value.is_object()) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) {
      const std::string_view trimmed =
          auth::trim_unicode_whitespace(it->get_ref<const std::string&>());
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return fail("Documents-Antwort enthält kein " + std::string(key) + ".");
}

DocumentsResult parse_connector_response(const http::Response& response) {
  const std::string& text = response.body;
  if (response.status < 200 || response.status > 299) {
    // A body that is not JSON counts as one without fields.
    const Json body = json::read_error_answer(text);
    DocumentsError error;
    // "errorCode" wins over "title", and the local code is the last resort. A field that is not a
    // string counts as absent, so {"errorCode": 5, "title": "x"} gives "x".
    error.code = string_field(body, "errorCode")
                     .value_or(string_field(body, "title").value_or(kLocalErrorCode));
    error.message = string_field(body, "detail")
                        .value_or("Fenro Documents konnte die Anfrage nicht verarbeiten.");
    // The clamp keeps the narrowing to 16 bits from wrapping: a negative status becomes 0 instead
    // of a large number.
    error.status = static_cast<std::uint16_t>(std::clamp(response.status, 0, 0xFFFF));
    return error;
  }
  // Handled before parsing because blank text is not valid JSON; a success without a body would
  // otherwise become an error.
  if (is_blank(text)) return Json::object();
  auto body = json::read_answer(text);
  if (!body) return DocumentsError::local(body.error());
  return std::move(body).value();
}

async::Task<DocumentsResult> send_json(const DocumentsServices& services, std::string method,
                                       std::string path, std::optional<std::string> bearer,
                                       std::optional<Json> body) {
  // The path is appended to the origin as it stands, so it is judged before a client exists or the
  // bearer is put into a header.
  if (auto checked = validate_connector_path(path); !checked) {
    co_return DocumentsError::local(checked.error());
  }
  // The documents service may redirect within https; curl drops the bearer on another host.
  auto client =
      services.http.make(http::ClientOptions{std::chrono::seconds(60), kConnectorUserAgent, true});
  if (!client) co_return DocumentsError::local(client.error());

  http::Request request;
  request.method = std::move(method);
  request.url = services.settings.service_origin + path;
  request.headers = {{"Accept", "application/json"}};
  if (bearer) request.headers.push_back({"Authorization", "Bearer " + *bearer, true});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    // Compact output. By default dump throws on a string that is not valid UTF-8; with replace the
    // bad bytes become U+FFFD and the request still goes out.
    request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  auto response = co_await client->send(std::move(request));
  if (!response) co_return DocumentsError::local(response.error());
  co_return parse_connector_response(*response);
}

}  // namespace tavelo::documents

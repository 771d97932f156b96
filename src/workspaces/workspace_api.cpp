/*
 * Sends one JSON request to the workspace API and turns the outcome into a JSON value or a
 * WorkspaceApiError. send_json first asks the shared backoff whether requests of this kind are
 * paused and, if so, returns without sending. A 429 answer feeds that same backoff, so one
 * rejected request can hold back later ones; GET and the other methods are tracked apart there. A
 * 401 stays its own error case, so that a caller can refresh a token or drop a lease, while other
 * non-2xx statuses become display text through workspace_error_text.
 */
#include "workspaces/workspace_api.h"

#include "auth/keyring.h"
#include "auth/session_texts.h"
#include "auth/unicode_trim.h"
#include "http/client_kinds.h"
#include "json/service_answer.h"
#include "json/strict_parse.h"
#include "workspaces/request_backoff.h"
#include "workspaces/workspace_checks.h"

namespace tavelo::workspaces {

namespace {

bool is_header_text(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

// The backoff lock lasts only for this lookup and is not held while the request is on its way.
async::Task<std::optional<std::uint64_t>> paused_for(bool is_get) {
  auto backoff = co_await request_backoff().lock();
  co_return backoff->remaining_seconds(is_get, Clock::now());
}

async::Task<std::uint64_t> record_rejection(bool is_get, std::optional<std::string> retry_after,
                                            Clock::time_point arrived) {
  auto backoff = co_await request_backoff().lock();
  backoff->reject(is_get, retry_after, arrived);
  const auto& slot = is_get ? backoff->read_paused_until : backoff->write_paused_until;
  // With no pause recorded, or one that ended by `arrived`, there is no remainder to report, so
  // the text names 60 seconds.
  if (!slot || *slot <= arrived) co_return 60;
  co_return ceil_seconds(*slot - arrived);
}

}  // namespace

std::string WorkspaceApiError::message() const {
  return unauthorized_ ? auth::kSessionExpiredText : text_;
}

// Status 409 with detail "Belegt" and errorCode "conflict" gives "[workspace-http-status:409]
// [conflict] Belegt". A body that is no object keeps the fixed status sentence after the first
// bracket.
std::string workspace_error_text(int status, const std::string& body) {
  const std::string code = std::to_string(status);
  std::string message = "Workspace API antwortete mit Status " + code + ".";
  const Json parsed = json::read_error_answer(body);
  if (parsed.is_object()) {
    if (auto detail = parsed.find("detail"); detail != parsed.end() && detail->is_string())
      message = detail->get<std::string>();
    if (auto error_code = parsed.find("errorCode");
        error_code != parsed.end() && error_code->is_string()) {
      const auto text = error_code->get<std::string>();
      // An empty, overlong or control-character code is left out, while the detail text is still
      // shown.
      if (!text.empty() && text.size() <= 128 && !has_control_character(text))
        message = "[" + text + "] " + message;
    }
  }
  return "[workspace-http-status:" + code + "] " + message;
}

async::Task<WorkspaceApiResult> send_json(const auth::DesktopAuthState& auth,
                                          const WorkspaceSettings& settings, std::string method,
                                          std::string path, std::string token,
                                          std::optional<Json> body,
                                          std::optional<StrictReply> strict) {
  // The comparison is exact, so the method must arrive in upper case; "get" would be counted as a
  // write.
  const bool is_get = method == "GET";
  if (auto paused = co_await paused_for(is_get)) {
    co_return WorkspaceApiError::Message(paused_text(*paused));
  }
  auto installation = co_await auth::installation_id(auth);
  if (!installation) co_return WorkspaceApiError::Message(installation.error());
  const auto services = auth.services;
  auto client = services->http.make(http::json_api_client());
  if (!client) co_return WorkspaceApiError::Message(client.error());

  http::Request request;
  request.method = std::move(method);
  request.url = settings.api_base_url + path;
  request.headers = {
      {"Accept", "application/json"},        {"x-fenro-app-id", "tavelo"},
      {"x-tavelo-device-id", *installation}, {"x-tavelo-client-version", "0.1.104"},
      {"x-fenro-platform", "macos"},         {"Authorization", "Bearer " + token, true}};
  // A JSON null body counts as no body: neither the content type nor any bytes are set.
  if (body && !body->is_null()) {
    request.headers.push_back({"Content-Type", "application/json"});
    // With the replace handler, invalid UTF-8 in a string is substituted instead of making dump
    // throw.
    request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  // The client refuses a header value with CR, LF or another control character, so a token
  // cannot add lines to the request.
  auto response = co_await client->send(std::move(request));
  if (!response) co_return WorkspaceApiError::Message(response.error());
  // This stands before the status checks so that the Date of an error answer is passed on as well.
  services->service_clock->heard(response->header("Date"));
  const int status = response->status;
  if (status == 401) co_return WorkspaceApiError::Unauthorized();
  if (status == 429) {
    // Taken before waiting for the backoff lock, so that the wait does not shift the start of the
    // pause.
    const auto arrived = Clock::now();
    std::optional<std::string> retry_after;
    if (auto header = response->header("Retry-After"); header && is_header_text(*header))
      retry_after = std::string(*header);
    const auto seconds = co_await record_rejection(is_get, std::move(retry_after), arrived);
    co_return WorkspaceApiError::Message(paused_text(seconds));
  }
  if (status < 200 || status > 299)
    co_return WorkspaceApiError::Message(workspace_error_text(status, response->body));
  // A 2xx answer with a blank body, such as a 204, is a success with the value null.
  if (auth::trim_unicode_whitespace(response->body).empty()) co_return Json(nullptr);
  auto parsed = json::read_answer(response->body);
  if (!parsed) co_return WorkspaceApiError::Message("Workspace API lieferte keine gültigen Daten.");
  // The second parse serves only as a test; the value returned is the one from read_answer.
  if (strict && !json::parse_strict(response->body))
    co_return WorkspaceApiError::Message(std::move(strict->unreadable_text));
  co_return std::move(parsed).value();
}

}  // namespace tavelo::workspaces

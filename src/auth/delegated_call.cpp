/*
 * Sends call-offer requests to the messenger-calls service with a token delegated for one
 * producer. The request is first checked for producer id, method and route; then the session's
 * access token is exchanged for a delegated token, and that token alone authorises the call. Each
 * call fetches its own delegated token and keeps none. Only the exchange step refreshes the
 * session after a 401; an error from the delegated call itself goes straight back to the front
 * end. The JSON reader at the end builds the request from an object or a positional array.
 */
#include "auth/delegated_call.h"

#include <algorithm>
#include <vector>

#include "auth/session_texts.h"
#include "auth/tokens.h"
#include "auth/unicode_trim.h"
#include "http/client_kinds.h"
#include "http/request.h"
#include "url/routed_path.h"

namespace tavelo::auth {

namespace {

constexpr const char* kPathRefused = "Der delegierte Call-Pfad ist nicht erlaubt.";

// Both bounds are inclusive. Slashes, dots and percent signs are excluded, so an accepted id stays
// a single path segment.
bool is_id_text(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
         });
}

// Trimming moves the start of the view exactly when the text begins with white space. A text of
// white space only trims to empty and is handled separately, so its data pointer is not relied on.
bool starts_with_space(std::string_view rest) {
  const auto trimmed = trim_unicode_whitespace(rest);
  return trimmed.empty() ? !rest.empty() : trimmed.data() != rest.data();
}

// Scope names are split at runs of Unicode white space.
bool has_scope(std::string_view scope, std::string_view wanted) {
  for (;;) {
    const auto trimmed = trim_unicode_whitespace(scope);
    if (trimmed.empty()) return false;
    // Only leading white space is cut; the view still runs to the original end, so later names
    // remain.
    scope = std::string_view(
        trimmed.data(), static_cast<std::size_t>(scope.data() + scope.size() - trimmed.data()));
    // Starts at 1 because the first character is known not to be white space; this also makes
    // every pass consume something, so the loop ends.
    std::size_t end = 1;
    while (end < scope.size() && !starts_with_space(scope.substr(end))) ++end;
    // Whole names are compared, so "messenger.delegate.read" does not match. For "a
    // messenger.delegate", the first pass compares "a" and removes it, and the second finds the
    // 18-character name and returns true.
    if (scope.substr(0, end) == wanted) return true;
    scope.remove_prefix(end);
  }
}

// A reply that is no object, a missing member and a non-string member all give an empty string,
// which the checks on the granted token then refuse.
std::string string_member(const Json& reply, const char* key) {
  if (!reply.is_object()) return {};
  const auto it = reply.find(key);
  return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

async::Task<ApiResult> request_token(const SessionServices& services, std::string path,
                                     std::string access_token) {
  std::string method = "POST";
  co_return co_await send_json(services, std::move(method), std::move(path), std::nullopt,
                               std::move(access_token));
}

}  // namespace

Result<void> validate_producer_id(std::string_view producer_id) {
  if (!is_id_text(producer_id, 3, 128)) return fail("Die Producer-ID ist ungültig.");
  return {};
}

Result<void> validate_delegated_call_path(std::string_view method, std::string_view path) {
  if (!path.starts_with('/')) return fail(kPathRefused);
  // Looked for in the raw text before routing, because the path is later appended to the base
  // address as it was given.
  for (std::string_view forbidden : {"?", "//", "\\", "..", "#"}) {
    if (path.find(forbidden) != std::string_view::npos) return fail(kPathRefused);
  }
  const auto routed = url::routed_path(path);
  if (!routed) return fail(kPathRefused);
  const std::vector<std::string>& segments = routed->segments;
  // The size test comes first and protects the three index accesses.
  if (segments.size() < 3 || segments[0] != "api" || segments[1] != "messenger-calls" ||
      segments[2] != "offers")
    return fail(kPathRefused);
  // The bare collection accepts POST only. Methods are compared exactly, so "post" is refused.
  if (segments.size() == 3) {
    if (method != "POST") return fail("Die delegierte Call-Methode ist nicht erlaubt.");
    return {};
  }
  // Checked before the length branches, so a short id such as "ab" gives the offer-id message
  // whatever follows it.
  if (!is_id_text(segments[3], 3, 256)) return fail("Die Call-Offer-ID ist ungültig.");
  if (segments.size() == 4) {
    if (method != "GET") return fail(kPathRefused);
    return {};
  }
  if (segments.size() == 5) {
    const auto action = segments[4];
    // For example, GET on .../offers/abc/runtime-config passes while POST on it does not. Unknown
    // actions and paths of six or more segments fall through to the refusal.
    const bool allowed =
        (action == "runtime-config" && method == "GET") ||
        ((action == "accept" || action == "decline" || action == "end") && method == "POST");
    if (allowed) return {};
  }
  return fail(kPathRefused);
}

async::Task<Result<std::string>> create_messenger_delegation_token(const DesktopAuthState& state,
                                                                   std::string producer_id) {
  // The id goes into the path unescaped; tavelo_delegated_call_request() has validated it before
  // calling.
  const std::string path =
      "/api/mobile/producer-delegations/" + producer_id + "/tokens/messenger.delegate";
  auto tokens = co_await ensure_tokens(state);
  if (!tokens) co_return tokens.failure();
  const auto services = state.services;
  ApiResult reply = co_await request_token(*services, path, tokens->access_token);
  if (auto* error = std::get_if<ApiError>(&reply); error && error->unauthorized()) {
    co_await clear_rejected_access_token(state, tokens->access_token);
    auto renewed = co_await refresh_tokens(state);
    if (!renewed) co_return renewed.failure();
    // Replaces the first reply, so the checks below handle both attempts alike; a second rejection
    // is returned as an ordinary error.
    reply = co_await request_token(*services, path, renewed->access_token);
  }
  if (auto* error = std::get_if<ApiError>(&reply)) co_return fail(error->message());
  const Json& granted = std::get<Json>(reply);
  const std::string access = string_member(granted, "accessToken");
  // The grant must name the requested producer, include the delegate scope and carry a token. A
  // reply missing any of these is refused instead of being used for a call that was not granted.
  if (string_member(granted, "producerId") != producer_id ||
      !has_scope(string_member(granted, "scope"), "messenger.delegate") || access.empty())
    co_return fail("Der Producer-Delegationszugang ist unvollständig.");
  co_return access;
}

async::Task<ApiResult> send_delegated_call_json(const SessionServices& services, std::string token,
                                                std::string method, std::string path,
                                                std::optional<Json> body) {
  // This function can be called on its own, so it does not rely on the caller's check before
  // joining the path to the base address.
  if (auto checked = validate_delegated_call_path(method, path); !checked)
    co_return ApiError::Message(checked.error());
  auto client = services.http.make(http::json_api_client());
  if (!client) co_return ApiError::Message(client.error());
  http::Request request;
  request.method = std::move(method);
  request.url = services.mobile.messenger_calls_base_url + path;
  request.headers = {{"Accept", "application/json"},
                     {"X-Messenger-Delegate", "true"},
                     {"x-fenro-messenger-contract-version", "4"},
                     {"x-fenro-platform", "macos"},
                     {"Authorization", "Bearer " + token, true}};
  // Without a body the Content-Type header is left out as well.
  if (body && !body->is_null()) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  auto response = co_await client->send(std::move(request));
  if (!response) co_return ApiError::Message(response.error());
  co_return parse_api_response(std::move(response).value());
}

async::Task<Result<Json>> tavelo_delegated_call_request(const DesktopAuthState& state,
                                                        DelegatedCallApiRequest request) {
  if (auto checked = validate_producer_id(request.producer_id); !checked)
    co_return checked.failure();
  // The trimmed method is used for the checks and the request alike, so what was checked is what
  // is sent.
  const std::string method(trim_unicode_whitespace(request.method));
  if (!http::is_token(method)) co_return fail("Ungültige API-Methode.");
  if (auto checked = validate_delegated_call_path(method, request.path); !checked)
    co_return checked.failure();
  // Runs only after all local checks, so a refused request costs no token.
  auto token = co_await create_messenger_delegation_token(state, request.producer_id);
  if (!token) co_return token.failure();
  ApiResult reply =
      co_await send_delegated_call_json(*state.services, std::move(token).value(), method,
                                        std::move(request.path), std::move(request.body));
  if (auto* error = std::get_if<ApiError>(&reply)) co_return fail(error->message());
  co_return std::move(std::get<Json>(reply));
}

}  // namespace tavelo::auth

namespace tavelo::json {

Result<auth::DelegatedCallApiRequest> FromJson<auth::DelegatedCallApiRequest>::read(
    const Json& value) {
  Json object = value;
  if (value.is_array()) {
    // The array form is positional and needs all four entries, with null for no body: three
    // entries fail with "invalid length 3".
    if (value.size() != 4) {
      return fail("invalid length " + std::to_string(value.size()) +
                  ", expected struct DelegatedCallApiRequest with 4 elements");
    }
    // Rewritten as an object so that both forms pass through the same field checks below.
    object = Json{
        {"producerId", value[0]}, {"method", value[1]}, {"path", value[2]}, {"body", value[3]}};
  } else if (!value.is_object()) {
    return invalid_type(value, "struct DelegatedCallApiRequest");
  }
  auth::DelegatedCallApiRequest request;
  RecordReader reader(object, "DelegatedCallApiRequest");
  reader.required("producerId", request.producer_id)
      .required("method", request.method)
      .required("path", request.path)
      .optional("body", request.body);
  return reader.finish(std::move(request));
}

}  // namespace tavelo::json

/*
 * Links the app to the documents service through a device code, in two steps that the front end
 * drives. Starting asks the service for a code, keeps the device code in the shared connector
 * state and opens the confirmation page in the browser. Each poll then reads that kept link, asks
 * the service once whether the user has confirmed, and on success hands the answer to the session
 * store under the refresh lock. A poll needs an earlier successful start, because the device code
 * passes between the two calls only through the shared state.
 */
#include "documents/documents_linking.h"

#include <optional>
#include <string>

#include "documents/connector_client.h"
#include "documents/connector_paths.h"
#include "documents/connector_tokens.h"

namespace tavelo::documents {

namespace {

// Passes the service's interval on unchanged if it is a non-negative integer, zero included. A
// missing value, -1, 2.5 or the text "5" gives the default of 5.
Json interval_seconds(const Json& response) {
  auto it = response.find("intervalSeconds");
  if (it != response.end() &&
      (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0))) {
    return *it;
  }
  return kDefaultPollIntervalSeconds;
}

// There is room for one link only: a second start overwrites the first, and later polls send the
// newer device code.
async::Task<void> replace_pending_link(const DocumentsConnectorState& state, PendingLink link) {
  auto locked = co_await state.state->lock();
  locked->pending_link = std::move(link);
}

// Returns a copy so that the cache lock is released before the caller goes to the network.
async::Task<std::optional<PendingLink>> copy_pending_link(const DocumentsConnectorState& state) {
  auto locked = co_await state.state->lock();
  co_return locked->pending_link;
}

async::Task<void> forget_pending_link(const DocumentsConnectorState& state) {
  auto locked = co_await state.state->lock();
  locked->pending_link.reset();
}

// Under the refresh lock, so that a refresh already under way (which read the old refresh token)
// finishes before the new link is stored, and cannot overwrite or delete it afterwards.
async::Task<Result<void>> store_linked_session(const DocumentsConnectorState& state,
                                               Json response) {
  auto refresh_guard = co_await state.refresh_lock->lock();
  // The guard lives in this coroutine's frame, so the refresh lock stays held until the store has
  // finished, not just until it has begun.
  co_return co_await store_session(state, std::move(response));
}

}  // namespace

Result<url::Url> validate_verification_url(std::string_view text,
                                           const DocumentsSettings& settings) {
  auto parsed = url::parse(text);
  if (!parsed) return fail("Documents-Bestätigungsadresse ist ungültig.");
  auto origin = url::parse(settings.service_origin);
  // The host must equal the configured one exactly, so a subdomain of it is refused, as are plain
  // http, a port such as 8443 and a user name in front of the host. If the configured origin
  // itself does not parse, no link passes.
  const bool trusted = origin && origin->host && parsed->scheme == "https" && parsed->host &&
                       *parsed->host == *origin->host && !parsed->port &&
                       parsed->path == std::string(kAuthRoutePrefix) + "/device/verify" &&
                       parsed->username.empty() && parsed->password.empty();
  if (!trusted) return fail("Documents-Bestätigungsadresse ist nicht vertrauenswürdig.");
  return parsed;
}

async::Task<Result<Json>> documents_link_start(const DocumentsConnectorState& state,
                                               AppHandle& app) {
  auto found = services_of(state);
  if (!found) co_return found.failure();
  const auto services = *found;

  Json body = Json::object();
  body["clientId"] = kClientId;
  body["requestId"] = request_id();
  std::string method = "POST";
  std::string path = std::string(kAuthRoutePrefix) + "/device/start";
  std::optional<std::string> no_bearer;
  std::optional<Json> payload = std::move(body);
  DocumentsResult answer = co_await send_json(*services, std::move(method), std::move(path),
                                              std::move(no_bearer), std::move(payload));
  if (auto* error = std::get_if<DocumentsError>(&answer)) co_return fail(error->message);
  // Refers into the answer, which must therefore stay alive and unmoved until the reply is built.
  const Json& response = std::get<Json>(answer);

  auto device_code = required_string(response, "deviceCode");
  if (!device_code) co_return device_code.failure();
  auto verification = required_string(response, "verificationUriComplete");
  if (!verification) co_return verification.failure();
  auto verify_url = validate_verification_url(*verification, services->settings);
  if (!verify_url) co_return verify_url.failure();

  // The id comes from its own call, not from the start request's body, and every poll of this link
  // repeats it.
  PendingLink link{std::move(*device_code), request_id()};
  // Stored before the browser opens, so a poll finds the link as soon as the user can confirm. If
  // a later step fails, the start reports an error but the link stays pending.
  co_await replace_pending_link(state, std::move(link));

  // The parsed form is what was checked; the raw text could be read differently elsewhere.
  if (auto opened = co_await app.async_open_url(verify_url->href()); !opened) {
    co_return fail("Fenro Documents konnte nicht im Browser geöffnet werden: " + opened.error());
  }
  auto user_code = required_string(response, "userCode");
  if (!user_code) co_return user_code.failure();

  auto expires = response.find("expiresAtUtc");
  Json reply = Json::object();
  reply["expiresAtUtc"] = expires == response.end() ? Json(nullptr) : *expires;
  reply["intervalSeconds"] = interval_seconds(response);
  reply["pending"] = true;
  reply["userCode"] = std::move(*user_code);
  reply["verificationUriComplete"] = std::move(*verification);
  co_return reply;
}

async::Task<Result<Json>> documents_link_poll(const DocumentsConnectorState& state) {
  auto found = services_of(state);
  if (!found) co_return found.failure();
  const auto services = *found;
  auto link = co_await copy_pending_link(state);
  if (!link) co_return fail("Keine offene Fenro-Documents-Verknüpfung vorhanden.");

  Json body = Json::object();
  body["clientId"] = kClientId;
  body["deviceCode"] = link->device_code;
  body["requestId"] = link->request_id;
  std::string method = "POST";
  std::string path = std::string(kAuthRoutePrefix) + "/device/token";
  std::optional<std::string> no_bearer;
  std::optional<Json> payload = std::move(body);
  DocumentsResult answer = co_await send_json(*services, std::move(method), std::move(path),
                                              std::move(no_bearer), std::move(payload));
  if (auto* error = std::get_if<DocumentsError>(&answer)) {
    // The service reports "not confirmed yet" as an error with this code. It becomes a normal
    // reply here and the link is kept, so the next poll sends the same device code and request id.
    if (error->code == kAuthorizationPendingCode) {
      Json pending = Json::object();
      pending["pending"] = true;
      co_return pending;
    }
    // Any other answer ends this link; the front end starts a new one.
    co_await forget_pending_link(state);
    co_return fail(error->message);
  }
  auto stored = co_await store_linked_session(state, std::move(std::get<Json>(answer)));
  if (!stored) co_return stored.failure();
  Json linked = Json::object();
  linked["linked"] = true;
  co_return linked;
}

}  // namespace tavelo::documents

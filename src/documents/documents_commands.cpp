/*
 * Carries out the front end's documents commands: asking for the link's status, ending the link,
 * calling a documents route and opening a download. The first three get their services and tokens
 * through the shared connector state and talk to the service with send_json; the download only
 * checks an address and hands it to the shell. Being unlinked is an ordinary reply for the status
 * and unlink commands, but an error for documents_request. What a rejected token leads to also
 * differs: the status command ends the link, a request renews the token and tries once more.
 */
#include "documents/documents_commands.h"

#include "auth/unicode_trim.h"
#include "documents/connector_client.h"
#include "documents/connector_paths.h"
#include "documents/connector_tokens.h"
#include "http/request.h"
#include "url/url.h"

namespace tavelo::documents {

namespace {

Json not_linked() {
  Json reply = Json::object();
  reply["linked"] = false;
  return reply;
}

// The bucket must open the host and the storage domain must close it, each bounded by a dot or,
// after "s3", a hyphen. With bucket "b" and domain "d", "b.s3.eu.d" and "b.s3-eu.d" pass, while
// "xb.s3.eu.d" and "b.s3.eu.xd" fail.
bool is_vault_download_host(std::string_view host, const DocumentsSettings& settings) {
  const std::string& bucket = settings.document_vault_bucket;
  return (host.starts_with(bucket + ".s3.") || host.starts_with(bucket + ".s3-")) &&
         host.ends_with("." + settings.object_storage_domain);
}

}  // namespace

async::Task<Result<Json>> documents_status(const DocumentsConnectorState& state) {
  auto found = services_of(state);
  if (!found) co_return found.failure();
  const auto services = *found;
  auto token = co_await ensure_access_token(state);
  if (!token) {
    // Errors are plain text, so the missing link is recognised by comparing it; changing that text
    // in one place only would turn this reply into a failure.
    if (token.error() == kNotLinkedText) co_return not_linked();
    co_return token.failure();
  }
  std::string method = "GET";
  std::string path = std::string(kDocumentsRoutePrefix) + "/bootstrap";
  std::optional<std::string> bearer = std::move(*token);
  std::optional<Json> no_body;
  DocumentsResult answer = co_await send_json(*services, std::move(method), std::move(path),
                                              std::move(bearer), std::move(no_body));
  if (auto* error = std::get_if<DocumentsError>(&answer)) {
    // A rejected access token is not renewed here; both statuses empty the cache and delete the
    // refresh token. If the keychain refuses the deletion, the caller gets that error and not "not
    // linked".
    if (error->status == 401 || error->status == 403) {
      auto cleared = co_await clear_connector(state);
      if (!cleared) co_return cleared.failure();
      co_return not_linked();
    }
    co_return fail(error->message);
  }
  Json reply = Json::object();
  reply["bootstrap"] = std::move(std::get<Json>(answer));
  reply["linked"] = true;
  co_return reply;
}

async::Task<Result<Json>> documents_unlink(const DocumentsConnectorState& state) {
  auto found = services_of(state);
  if (!found) co_return found.failure();
  const auto services = *found;
  // Held to the end: a refresh under way finishes first, and none can store a token after.
  auto refresh_guard = co_await state.refresh_lock->lock();
  // When the entry cannot be opened the command ends before the revoke and before anything is
  // cleared.
  auto opened = co_await open_refresh_entry(*services);
  if (!opened) co_return opened.failure();
  auto stored =
      co_await services->keychain.read(documents_keychain_service(), kRefreshTokenAccount);
  // A failed read or a missing entry only skips the revoke; the clearing below still runs.
  if (stored && *stored) {
    Json body = Json::object();
    body["refreshToken"] = std::move(**stored);
    body["requestId"] = request_id();
    std::string method = "POST";
    std::string path = std::string(kAuthRoutePrefix) + "/revoke";
    std::optional<std::string> no_bearer;
    std::optional<Json> payload = std::move(body);
    // Revoking is a courtesy to the service; the link ends here whatever it answers.
    (void)co_await send_json(*services, std::move(method), std::move(path), std::move(no_bearer),
                             std::move(payload));
  }
  // Works under the refresh guard because clear_connector takes only the state lock.
  auto cleared = co_await clear_connector(state);
  if (!cleared) co_return cleared.failure();
  co_return not_linked();
}

async::Task<Result<Json>> documents_request(const DocumentsConnectorState& state,
                                            std::string method, std::string path,
                                            std::optional<Json> body) {
  // Checked before any token is fetched. The auth routes are refused here, so the front end cannot
  // call refresh or revoke through this command.
  if (auto checked = validate_documents_path(path); !checked) co_return checked.failure();
  // Outer whitespace is dropped but case is kept: " GET " is accepted as "GET", while "get" is a
  // valid HTTP token and still refused by the comparison below.
  const std::string verb(auth::trim_unicode_whitespace(method));
  if (!http::is_token(verb)) co_return fail("Ungültige Documents-API-Methode.");
  if (verb != "GET" && verb != "POST") {
    co_return fail("Nur lesende und anlegende Documents-Aufrufe sind erlaubt.");
  }
  auto found = services_of(state);
  if (!found) co_return found.failure();
  const auto services = *found;

  auto token = co_await ensure_access_token(state);
  if (!token) co_return token.failure();
  // send_json takes its arguments by value, so the first attempt gets copies; path and body are
  // needed again for the second, which may then move them.
  std::string first_method = verb;
  std::string first_path = path;
  std::optional<std::string> first_bearer = std::move(*token);
  std::optional<Json> first_body = body;
  DocumentsResult first =
      co_await send_json(*services, std::move(first_method), std::move(first_path),
                         std::move(first_bearer), std::move(first_body));
  if (auto* value = std::get_if<Json>(&first)) co_return std::move(*value);
  // Only a 401 leads to a second attempt. Other errors, 403 included, go back as their message and
  // leave the link alone.
  if (std::get<DocumentsError>(first).status != 401) {
    co_return fail(std::get<DocumentsError>(first).message);
  }

  // Has to come before the refresh: refresh_access_token first looks in the cache and would return
  // the token just rejected if it had more than 45 s left.
  co_await drop_cached_access_token(state);
  auto renewed = co_await refresh_access_token(state);
  if (!renewed) co_return renewed.failure();
  std::string second_method = verb;
  std::optional<std::string> second_bearer = std::move(*renewed);
  DocumentsResult second = co_await send_json(*services, std::move(second_method), std::move(path),
                                              std::move(second_bearer), std::move(body));
  // The second answer is final. Another 401 becomes an ordinary error text, and the renewed token
  // stays cached.
  if (auto* value = std::get_if<Json>(&second)) co_return std::move(*value);
  co_return fail(std::get<DocumentsError>(second).message);
}

Result<void> documents_open_download(AppHandle& app, const DocumentsSettings& settings,
                                     std::string_view url) {
  auto parsed = url::parse(url);
  if (!parsed) return fail("Documents-Dateiadresse ist ungültig.");
  // The tests look at the parsed parts, not the text as given, so a user name, password or port
  // cannot pass as part of the host. The address opened below is written out from those same
  // parts.
  if (parsed->scheme != "https" || !parsed->host ||
      !is_vault_download_host(*parsed->host, settings) || parsed->port ||
      !parsed->username.empty() || !parsed->password.empty()) {
    return fail("Documents-Dateiadresse ist nicht vertrauenswürdig.");
  }
  if (auto opened = app.open_url(parsed->href()); !opened) {
    return fail("Das Dokument konnte nicht geöffnet werden: " + opened.error());
  }
  return {};
}

}  // namespace tavelo::documents

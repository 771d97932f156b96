/*
 * Keeps the two tokens of a documents link: the refresh token lives in the system keychain, the
 * access token only in memory with an expiry time. ensure_access_token is the usual way in and
 * falls through to refresh_access_token, which exchanges the stored refresh token and passes the
 * answer to store_session. Two locks divide the work: the state lock guards the cached token and
 * pending link for short moments, while the refresh lock spans a whole exchange. clear_connector
 * undoes what store_session set up.
 */
#include "documents/connector_tokens.h"

#include <optional>

#include "auth/keyring.h"
#include "documents/connector_client.h"
#include "documents/connector_paths.h"

namespace tavelo::documents {

namespace {

async::Task<std::optional<std::string>> usable_cached_token(const DocumentsConnectorState& state,
                                                            const DocumentsServices& services) {
  auto locked = co_await state.state->lock();
  const auto& cached = locked->access_token;
  // A token stored at second 0 expires at 480 and is handed out until just before 435. With
  // exactly 45 s left it already counts as used up.
  if (cached && cached->expires_at > services.now() + kRefreshMargin) {
    co_return cached->access_token;
  }
  co_return std::nullopt;
}

// Looks at no expiry time, unlike usable_cached_token; it serves to pick up a token that was
// stored a moment ago.
async::Task<std::optional<std::string>> cached_token(const DocumentsConnectorState& state) {
  auto locked = co_await state.state->lock();
  if (!locked->access_token) co_return std::nullopt;
  co_return locked->access_token->access_token;
}

}  // namespace

Result<std::shared_ptr<const DocumentsServices>> services_of(const DocumentsConnectorState& state) {
  if (!state.services) return fail("Der Documents-Connector ist nicht eingerichtet.");
  return state.services;
}

std::string documents_keychain_service() { return auth::keychain_service(); }

async::Task<Result<void>> open_refresh_entry(const DocumentsServices& services) {
  auto opened = co_await services.keychain.open(documents_keychain_service(), kRefreshTokenAccount);
  if (!opened) co_return fail(kKeychainUnavailablePrefix + opened.error());
  co_return Result<void>();
}

async::Task<Result<void>> store_session(const DocumentsConnectorState& state, Json response) {
  auto services = services_of(state);
  if (!services) co_return services.failure();
  // Both tokens are read before anything is written, so an answer that lacks one of them changes
  // neither keychain nor memory.
  auto access = required_string(response, "token");
  if (!access) co_return access.failure();
  auto refresh = required_string(response, "refreshToken");
  if (!refresh) co_return refresh.failure();

  auto opened = co_await open_refresh_entry(**services);
  if (!opened) co_return opened;
  auto written = co_await (*services)->keychain.write(documents_keychain_service(),
                                                      kRefreshTokenAccount, *refresh);
  if (!written) {
    co_return fail("Documents-Verknüpfung konnte nicht sicher gespeichert werden: " +
                   written.error());
  }
  // Taken only after the keychain calls, so tasks that need the cache do not wait for the
  // keychain. The new token and the end of the pending link appear together under this one lock.
  auto locked = co_await state.state->lock();
  locked->access_token = CachedAccessToken{*access, (*services)->now() + kAccessTokenLifetime};
  locked->pending_link.reset();
  co_return Result<void>();
}

// Takes the state lock but not the refresh lock, because refresh_access_token and documents_unlink
// call it while they hold the refresh lock. The inner block releases the state lock before the
// keychain is awaited.
async::Task<Result<void>> clear_connector(const DocumentsConnectorState& state) {
  {
    auto locked = co_await state.state->lock();
    locked->access_token.reset();
    locked->pending_link.reset();
  }
  auto services = services_of(state);
  if (!services) co_return services.failure();
  auto opened = co_await open_refresh_entry(**services);
  if (!opened) co_return opened;
  auto removed =
      co_await (*services)->keychain.remove(documents_keychain_service(), kRefreshTokenAccount);
  if (!removed) {
    co_return fail("Documents-Verknüpfung konnte nicht entfernt werden: " + removed.error());
  }
  co_return Result<void>();  // a missing entry is already what we want
}

async::Task<Result<std::string>> ensure_access_token(const DocumentsConnectorState& state) {
  auto services = services_of(state);
  if (!services) co_return services.failure();
  // A token that is still good is returned without touching the refresh lock, so such calls do not
  // queue behind a refresh under way.
  if (auto cached = co_await usable_cached_token(state, **services)) co_return std::move(*cached);
  co_return co_await refresh_access_token(state);
}

async::Task<Result<std::string>> refresh_access_token(const DocumentsConnectorState& state) {
  auto found = services_of(state);
  if (!found) co_return found.failure();
  // A copy of the shared pointer keeps the services alive across the suspensions below.
  const auto services = *found;
  // Held until the coroutine returns, so reading the old refresh token, exchanging it and storing
  // the new one form one unit against other refreshes and against documents_unlink.
  auto refresh_guard = co_await state.refresh_lock->lock();
  // Another task may have refreshed while this one waited for the lock.
  if (auto cached = co_await usable_cached_token(state, *services)) co_return std::move(*cached);

  auto opened = co_await open_refresh_entry(*services);
  if (!opened) co_return opened.failure();
  auto stored =
      co_await services->keychain.read(documents_keychain_service(), kRefreshTokenAccount);
  if (!stored) {
    co_return fail("Documents-Verknüpfung konnte nicht sicher gelesen werden: " + stored.error());
  }
  // The outer result tells whether the keychain could be read, the inner optional whether it had
  // an entry. Only the missing entry gives the text that documents_status treats as "not linked".
  if (!*stored) co_return fail(kNotLinkedText);

  Json body = Json::object();
  body["refreshToken"] = std::move(**stored);
  body["requestId"] = request_id();
  std::string method = "POST";
  std::string path = std::string(kAuthRoutePrefix) + "/refresh";
  std::optional<std::string> no_bearer;
  std::optional<Json> payload = std::move(body);
  DocumentsResult answer = co_await send_json(*services, std::move(method), std::move(path),
                                              std::move(no_bearer), std::move(payload));
  if (auto* error = std::get_if<DocumentsError>(&answer)) {
    // These two statuses mean the service no longer accepts the refresh token, so it is deleted.
    // After other errors it stays in the keychain and a later call can try again. If the deletion
    // fails, that error is reported in place of the service's message.
    if (error->status == 401 || error->status == 403) {
      auto cleared = co_await clear_connector(state);
      if (!cleared) co_return cleared.failure();
    }
    co_return fail(error->message);
  }
  // The answer must carry a refresh token as well as an access token; the new one overwrites the
  // one just used.
  auto kept = co_await store_session(state, std::move(std::get<Json>(answer)));
  if (!kept) co_return kept.failure();
  // A status check that saw its bootstrap rejected may have cleared the cache since.
  auto token = co_await cached_token(state);
  if (!token) co_return fail("Documents-Sitzung ist unvollständig.");
  co_return std::move(*token);
}

async::Task<void> drop_cached_access_token(const DocumentsConnectorState& state) {
  auto locked = co_await state.state->lock();
  locked->access_token.reset();
}

}  // namespace tavelo::documents

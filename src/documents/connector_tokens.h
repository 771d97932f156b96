#pragma once

#include <memory>
#include <string>

#include "async/net.h"
#include "common/result.h"
#include "documents/documents_connector_state.h"
#include "json/json.h"

namespace tavelo::documents {

inline constexpr const char* kRefreshTokenAccount = "fenro-documents-refresh-token";
// Compared by value: the status command answers "not linked" for exactly this text.
inline constexpr const char* kNotLinkedText = "Fenro Documents ist nicht verknüpft.";
inline constexpr const char* kKeychainUnavailablePrefix =
    "Betriebssystem-Schlüsselbund ist nicht verfügbar: ";

inline constexpr std::chrono::seconds kAccessTokenLifetime{480};
inline constexpr std::chrono::seconds kRefreshMargin{45};

// The installed services, or an error text when the shell installed none.
[[nodiscard]] Result<std::shared_ptr<const DocumentsServices>> services_of(
    const DocumentsConnectorState& state);

// The keychain service of the refresh token: the session's rule, so the self-test mode keeps
// off the user's real entry.
[[nodiscard]] std::string documents_keychain_service();

// Opens the refresh-token entry; fails with the keychain-unavailable text.
[[nodiscard]] async::Task<Result<void>> open_refresh_entry(const DocumentsServices& services);

// Keeps a token response's refresh token in the keychain, caches its access token for 480 s
// and drops any pending link. A failure leaves the cache and the pending link as they were.
[[nodiscard]] async::Task<Result<void>> store_session(const DocumentsConnectorState& state,
                                                      Json response);

// Empties the cache and the pending link, then deletes the refresh token; memory is empty even
// when the keychain fails.
[[nodiscard]] async::Task<Result<void>> clear_connector(const DocumentsConnectorState& state);

// The cached access token while it has more than 45 s left, else a refreshed one.
[[nodiscard]] async::Task<Result<std::string>> ensure_access_token(
    const DocumentsConnectorState& state);

// One refresh at a time under the refresh lock; a task that waited finds the token the first
// one stored. A refresh answered 401 or 403 ends the link.
[[nodiscard]] async::Task<Result<std::string>> refresh_access_token(
    const DocumentsConnectorState& state);

// Empties the cached access token only; the pending link stays.
[[nodiscard]] async::Task<void> drop_cached_access_token(const DocumentsConnectorState& state);

}  // namespace tavelo::documents

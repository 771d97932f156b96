#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "auth/desktop_auth_state.h"
#include "common/result.h"

namespace tavelo::auth {

inline constexpr const char* kKeychainService = "app.tavelo.desktop";
inline constexpr const char* kLifecycleTestKeychainService = "app.tavelo.desktop.lifecycle-test";
inline constexpr const char* kRefreshTokenAccount = "refresh-token";
inline constexpr const char* kInstallationIdAccount = "installation-id";
inline constexpr const char* kDeletionReceiptAccount = "account-deletion-receipt";

// The session's keychain service, chosen anew at every call: the self-test service only when
// TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST is exactly "1".
[[nodiscard]] std::string keychain_service();

// One opened entry of the session's keychain service.
class KeyringEntry {
 public:
  KeyringEntry(std::shared_ptr<const SessionServices> services, std::string service,
               std::string account)
      : services_(std::move(services)),
        service_(std::move(service)),
        account_(std::move(account)) {}

  // Empty when no entry exists.
  [[nodiscard]] async::Task<Result<std::optional<std::string>>> read() const;
  [[nodiscard]] async::Task<Result<void>> store(std::string password) const;
  // False when there was no entry.
  [[nodiscard]] async::Task<Result<bool>> remove() const;

 private:
  std::shared_ptr<const SessionServices> services_;
  std::string service_;
  std::string account_;
};

// Opens (service, account); fails with "Betriebssystem-Schlüsselbund ist nicht verfügbar: …".
[[nodiscard]] async::Task<Result<KeyringEntry>> keyring_entry(const DesktopAuthState& state,
                                                              std::string account);

// How installation_id's failure begins when the keychain refuses to store a new id.
inline constexpr std::string_view kInstallationIdUnstoredPrefix =
    "Gerätekennung konnte nicht sicher gespeichert werden: ";

// This installation's id from the keychain; a missing or malformed value is replaced by a new
// one, while a failed read is an error (a new id would silently change the device identity).
[[nodiscard]] async::Task<Result<std::string>> installation_id(const DesktopAuthState& state);

// `n` bytes from the OS's secure generator in unpadded base64url: ceil(4n/3) characters.
[[nodiscard]] std::string random_url_safe(std::size_t n);

// A random UUID version 4 as 32 lower-case hex digits.
[[nodiscard]] std::string random_uuid_hex();

// Removes the stored refresh token, with the refresh gate held. What a refusing keychain still
// holds counts as removed for the run, so it is never sent.
[[nodiscard]] async::Task<Result<void>> delete_refresh_credential(const DesktopAuthState& state);

}  // namespace tavelo::auth

#pragma once

#include <optional>
#include <string>

#include "auth/desktop_auth_state.h"
#include "auth/sign_in.h"
#include "common/result.h"
#include "json/json.h"

namespace tavelo::auth {

// Names the backend's deletion operation; kept in the keychain until it has completed.
struct AccountDeletionReceipt {
  std::string operation_id;
  std::string receipt_secret;
  std::optional<Json> last_response;  // as prepared for the front end, secret blanked
};

// The stored text: {"operationId", "receiptSecret", "lastResponse"} in that order, compact.
[[nodiscard]] std::string serialize_receipt(const AccountDeletionReceipt& receipt);
// Fails (without a message of its own) for anything but one such object.
[[nodiscard]] Result<AccountDeletionReceipt> parse_receipt(std::string_view text);

[[nodiscard]] async::Task<Result<std::optional<AccountDeletionReceipt>>> load_deletion_receipt(
    const DesktopAuthState& state);
[[nodiscard]] async::Task<Result<void>> store_deletion_receipt(
    const DesktopAuthState& state, const AccountDeletionReceipt& receipt);
[[nodiscard]] async::Task<Result<AccountDeletionReceipt>> load_or_create_deletion_receipt(
    const DesktopAuthState& state);

// Reads the operation's status with the receipt alone: no session, no bearer token.
[[nodiscard]] async::Task<Result<Json>> fetch_deletion_receipt(
    const DesktopAuthState& state, const AccountDeletionReceipt& receipt);

// Checks and prepares a status answer, then stores the receipt with it (or removes the
// receipt once the operation has completed).
[[nodiscard]] async::Task<Result<Json>> persist_deletion_response(const DesktopAuthState& state,
                                                                  AccountDeletionReceipt receipt,
                                                                  Json response);

// Once the backend has the deletion, the session ends as at logout: the automation grant,
// the workspace session, the tokens in memory and the stored refresh token go, under the
// locks that keep a queued grant or a late refresh from outliving it.
[[nodiscard]] async::Task<Result<Json>> tavelo_delete_account(DesktopAuthState& state,
                                                              SignInScope scope);
// Null when no receipt is stored.
[[nodiscard]] async::Task<Result<Json>> tavelo_account_deletion_status(
    const DesktopAuthState& state);

}  // namespace tavelo::auth

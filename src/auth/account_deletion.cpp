/*
 * Deletes the user's account through the backend and tracks the operation with a receipt kept in
 * the keychain. The receipt is stored before the request goes out, so a repeated attempt or a
 * later status query names the same operation. Answers from the delete call and from the status
 * call both pass through one preparing step, which blanks the secret and either updates the stored
 * receipt or removes it. After a deletion answer has been prepared, the local session is torn
 * down; a status query alone leaves the session as it is.
 */
#include "auth/account_deletion.h"

#include <algorithm>

#include "auth/keyring.h"
#include "auth/mobile_api.h"
#include "auth/session_keeping.h"
#include "auth/tokens.h"
#include "automation/automation_revoke.h"
#include "http/client_kinds.h"
#include "json/service_answer.h"
#include "json/strict_parse.h"
#include "workspaces/workspace_leases_clear.h"

namespace tavelo::auth {

namespace {

// The operation id is placed unescaped in the request path, so only characters that cannot start a
// new segment or a query are accepted, 16 to 128 of them. The secret travels in a header and is
// checked by length only, 32 to 256. Receipts come from stored text, which parse_receipt() checks
// for types but not for these limits.
bool valid_for_status_read(const AccountDeletionReceipt& receipt) {
  const auto& id = receipt.operation_id;
  const bool id_ok =
      id.size() >= 16 && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == ':' || c == '-';
      });
  return id_ok && receipt.receipt_secret.size() >= 32 && receipt.receipt_secret.size() <= 256;
}

// Compares without regard to ASCII case, so "Completed" counts too. A missing or non-string status
// means not completed, which keeps the receipt stored.
bool is_completed(const Json& response) {
  const auto it = response.find("status");
  if (it == response.end() || !it->is_string()) return false;
  const auto& status = it->get_ref<const std::string&>();
  static constexpr std::string_view kCompleted = "completed";
  // The sizes must match first, since std::equal is given no end for the second range.
  return status.size() == kCompleted.size() &&
         std::equal(status.begin(), status.end(), kCompleted.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// Returns a view into the caller's text, so that text must outlive the result. A text of blanks
// only becomes empty.
std::string_view trim_ascii(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The locks in the system order, as logout takes them.
async::Task<void> end_deleted_session(DesktopAuthState& state, SignInScope scope) {
  // Each guard lives until the coroutine ends, so all three locks are still held while the last
  // step deletes the stored credential.
  auto lifecycle = co_await scope.automation.lifecycle_lock.lock();
  (void)co_await automation::revoke_grant_locked(scope.automation);
  auto exchange = co_await scope.workspaces.exchange_lock->lock();
  auto gate = co_await state.refresh_lock->lock();
  // The tokens in memory go before the stored credential, both under the refresh gate, so no
  // refresh holding that gate can run between the two steps.
  co_await drop_session_tokens(state);
  co_await workspaces::clear_workspace_leases_locked(scope.workspaces);
  (void)co_await delete_refresh_credential(state);
}

}  // namespace

std::string serialize_receipt(const AccountDeletionReceipt& receipt) {
  OrderedJson out = OrderedJson::object();
  out["operationId"] = receipt.operation_id;
  out["receiptSecret"] = receipt.receipt_secret;
  // Dumped and parsed again to turn a Json into an OrderedJson; without a response the member is
  // written as null, which parse_receipt() reads back as absent.
  out["lastResponse"] =
      receipt.last_response ? OrderedJson::parse(receipt.last_response->dump()) : OrderedJson();
  // Invalid UTF-8 is replaced instead of making dump() throw.
  return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<AccountDeletionReceipt> parse_receipt(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return parsed.failure();
  const OrderedJson& object = *parsed;
  if (!object.is_object()) return fail("not an object");
  const auto id = object.find("operationId");
  const auto secret = object.find("receiptSecret");
  if (id == object.end() || !id->is_string() || secret == object.end() || !secret->is_string())
    return fail("missing or malformed field");
  // The last response starts out empty and is filled only from a member that is present and not
  // null.
  AccountDeletionReceipt receipt{id->get<std::string>(), secret->get<std::string>(), {}};
  if (auto last = object.find("lastResponse"); last != object.end() && !last->is_null())
    receipt.last_response = Json::parse(last->dump());
  return receipt;
}

async::Task<Result<std::optional<AccountDeletionReceipt>>> load_deletion_receipt(
    const DesktopAuthState& state) {
  auto entry = co_await keyring_entry(state, kDeletionReceiptAccount);
  if (!entry) co_return entry.failure();
  auto stored = co_await entry->read();
  if (!stored) co_return fail("Lösch-Receipt konnte nicht gelesen werden: " + stored.error());
  // Nothing stored is a success with an empty optional, distinct from a keychain failure, so
  // callers create a receipt only when there really is none.
  if (!*stored) co_return std::optional<AccountDeletionReceipt>();
  auto receipt = parse_receipt(**stored);
  // The parser's own reason is dropped for one fixed message. A damaged receipt is an error and is
  // not replaced by a new one, which would name a different operation.
  if (!receipt) co_return fail("Der gespeicherte Lösch-Receipt ist ungültig.");
  co_return std::optional<AccountDeletionReceipt>(std::move(receipt).value());
}

async::Task<Result<void>> store_deletion_receipt(const DesktopAuthState& state,
                                                 const AccountDeletionReceipt& receipt) {
  std::string text = serialize_receipt(receipt);
  auto entry = co_await keyring_entry(state, kDeletionReceiptAccount);
  if (!entry) co_return entry.failure();
  auto written = co_await entry->store(std::move(text));
  if (!written) {
    co_return fail("Lösch-Receipt konnte nicht sicher gespeichert werden: " + written.error());
  }
  co_return Result<void>();
}

async::Task<Result<AccountDeletionReceipt>> load_or_create_deletion_receipt(
    const DesktopAuthState& state) {
  auto loaded = co_await load_deletion_receipt(state);
  if (!loaded) co_return loaded.failure();
  if (*loaded) co_return std::move(**loaded);
  AccountDeletionReceipt created{random_uuid_hex(), random_url_safe(32), std::nullopt};
  // Stored before it is returned: if the keychain refuses it, the caller gets the failure and no
  // deletion is sent under an id that would be forgotten.
  auto stored = co_await store_deletion_receipt(state, created);
  if (!stored) co_return stored.failure();
  co_return created;
}

async::Task<Result<Json>> fetch_deletion_receipt(const DesktopAuthState& state,
                                                 const AccountDeletionReceipt& receipt) {
  if (!valid_for_status_read(receipt)) co_return fail("Der lokale Lösch-Receipt ist ungültig.");
  // The copied shared_ptr keeps the services alive across the suspensions below.
  const auto services = state.services;
  auto client = services->http.make(http::json_api_client());
  if (!client) co_return client.failure();
  http::Request request;
  request.method = "GET";
  request.url = services->mobile.base_url + "/api/mobile/account/deletion/" + receipt.operation_id;
  request.headers = {{"Accept", "application/json"},
                     {"x-fenro-app-id", "tavelo"},
                     {"X-Deletion-Receipt-Secret", receipt.receipt_secret, true}};
  auto response = co_await client->send(std::move(request));
  if (!response) co_return fail("Löschstatus konnte nicht geladen werden: " + response.error());
  if (response->status < 200 || response->status > 299) {
    co_return fail("Löschstatus antwortete mit Status " + std::to_string(response->status) + ".");
  }
  auto status = json::read_answer(response->body);
  if (!status) co_return fail("Löschstatus ist ungültig: " + status.error());
  co_return std::move(status).value();
}

async::Task<Result<Json>> persist_deletion_response(const DesktopAuthState& state,
                                                    AccountDeletionReceipt receipt, Json response) {
  std::string named;
  if (response.is_object()) {
    if (auto it = response.find("operationId"); it != response.end() && it->is_string())
      named = std::string(trim_ascii(it->get_ref<const std::string&>()));
  }
  // An answer that names no operation, or only blanks, is accepted; one that names another is
  // refused before anything is stored. With receipt id "op-1", an answer naming " op-1 " passes
  // and "op-2" fails.
  if (!named.empty() && named != receipt.operation_id)
    co_return fail("Der Lösch-Receipt gehört zu einer anderen Operation.");
  if (!response.is_object()) co_return fail("Der Löschstatus ist unvollständig.");
  // The receipt's own id overwrites the answer's, so the front end gets an id even when the
  // backend left it out.
  response["operationId"] = receipt.operation_id;
  // Blanked before the copy on the next line, so neither the returned answer nor the stored last
  // response carries the secret. The receipt keeps it in its own field for later status reads.
  response["receiptSecret"] = "";
  receipt.last_response = response;
  if (is_completed(response)) {
    auto entry = co_await keyring_entry(state, kDeletionReceiptAccount);
    if (!entry) co_return entry.failure();
    (void)co_await entry->remove();
  } else {
    auto stored = co_await store_deletion_receipt(state, receipt);
    if (!stored) co_return stored.failure();
  }
  co_return response;
}

async::Task<Result<Json>> tavelo_delete_account(DesktopAuthState& state, SignInScope scope) {
  // A placeholder, overwritten inside the block, so the result outlives the lock's scope.
  Result<AccountDeletionReceipt> receipt = fail("");
  {
    // Covers load and creation together; otherwise two calls could both find nothing and each
    // store its own id. The block ends the lock before tokens are fetched or the request is sent.
    auto creating = co_await state.deletion_receipt_lock->lock();
    receipt = co_await load_or_create_deletion_receipt(state);
  }
  if (!receipt) co_return receipt.failure();
  auto tokens = co_await ensure_tokens(state);
  if (!tokens) co_return tokens.failure();

  std::optional<Json> body = Json{{"confirmPermanentDeletion", true},
                                  {"operationId", receipt->operation_id},
                                  {"receiptSecret", receipt->receipt_secret}};
  std::string method = "DELETE";
  std::string path = "/api/mobile/account";
  ApiResult sent = co_await send_json(*state.services, std::move(method), std::move(path),
                                      std::move(body), tokens->access_token);
  Json response;
  if (auto* value = std::get_if<Json>(&sent)) {
    response = std::move(*value);
  } else {
    const std::string first_error = std::get<ApiError>(sent).message();
    // The request may have reached the backend although its reply was lost or was an error, so the
    // status decides. If that read fails as well, the first error is reported, as it concerns the
    // deletion itself.
    auto status = co_await fetch_deletion_receipt(state, *receipt);
    if (!status) co_return fail(first_error);
    response = std::move(status).value();
  }
  auto prepared =
      co_await persist_deletion_response(state, std::move(receipt).value(), std::move(response));
  if (!prepared) co_return prepared.failure();
  // Reached for any answer that was prepared and stored, even when its status is not completed
  // yet.
  co_await end_deleted_session(state, scope);
  co_return prepared;
}

async::Task<Result<Json>> tavelo_account_deletion_status(const DesktopAuthState& state) {
  auto loaded = co_await load_deletion_receipt(state);
  if (!loaded) co_return loaded.failure();
  if (!*loaded) co_return Json(nullptr);
  AccountDeletionReceipt receipt = std::move(**loaded);
  auto status = co_await fetch_deletion_receipt(state, receipt);
  if (status) {
    // A completed answer also removes the receipt here, so the next status query returns null.
    co_return co_await persist_deletion_response(state, std::move(receipt),
                                                 std::move(status).value());
  }
  // When the status cannot be fetched, the last stored answer stands in for it; the fetch error
  // shows only if there was none.
  if (receipt.last_response) co_return *receipt.last_response;
  co_return status.failure();
}

}  // namespace tavelo::auth

/*
 * Checks account deletion and its status read against a local HTTP fixture and a test keychain. A
 * receipt, made of an operation id and a secret, is stored in the keychain and ties the two
 * commands together: deletion sends it, the status read uses it without a session, and a completed
 * answer removes it. Each successful answer is also kept in the receipt, so it can stand in when
 * the backend fails. The tests follow that receipt through restarts, repeated and concurrent
 * deletions, and malformed data.
 */
#include "auth/account_deletion.h"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <thread>

#include "auth/keyring.h"
#include "sign_in_fixture.h"

namespace tavelo::auth {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::SignInTest;

constexpr const char* kDeletePath = "/api/mobile/account";
const std::string kStatusPrefix = "/api/mobile/account/deletion/";

class AccountDeletion : public SignInTest {
 public:
  // Reads the receipt straight from the keychain, past the commands under test; an empty result
  // means no entry exists.
  std::optional<AccountDeletionReceipt> stored_receipt() {
    auto text = keychain->get(kKeychainService, kDeletionReceiptAccount);
    if (!text) return std::nullopt;
    auto parsed = parse_receipt(*text);
    EXPECT_TRUE(parsed.ok()) << *text;
    return *parsed;
  }
  // Plants a receipt directly, including ones with an id the status read will not send.
  void store_receipt(const AccountDeletionReceipt& receipt) {
    keychain->set(kKeychainService, kDeletionReceiptAccount, serialize_receipt(receipt));
  }
  // Sets the answer for one operation's status path; the tests call it again to change the answer
  // between reads.
  void route_status(const std::string& operation_id, FixtureResponse response) {
    fixture.route("GET", kStatusPrefix + operation_id, std::move(response));
  }
};

TEST_F(AccountDeletion, ReceiptSurvivesARestartUntilTheOperationCompletes) {
  // No session: the deletion fails, but its receipt is kept for later status reads.
  auto first = run(tavelo_delete_account(state, scope()));
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "Keine gespeicherte Tavelo-Sitzung vorhanden.");
  // The receipt is there although nothing was sent, so a deletion stores it without depending on a
  // session or an answer.
  EXPECT_EQ(fixture.requests().size(), 0u);
  const auto receipt = stored_receipt();
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->operation_id.size(), 32u);
  EXPECT_EQ(receipt->receipt_secret.size(), 43u);

  // A restart: a new session state over the same keychain.
  DesktopAuthState restarted;
  restarted.services = state.services;
  // The id is answered with a blank on each side; the expected result below has it without them.
  route_status(receipt->operation_id,
               FixtureResponse::json(200, R"({"operationId":" )" + receipt->operation_id +
                                              R"( ","status":"pending","eta":5})"));
  auto pending = run(tavelo_account_deletion_status(restarted));
  ASSERT_TRUE(pending.ok()) << pending.error();
  // The extra field eta passes through, while receiptSecret is returned empty, so the secret does
  // not reach the caller.
  EXPECT_EQ(*pending, Json::parse(R"({"eta":5,"operationId":")" + receipt->operation_id +
                                  R"(","receiptSecret":"","status":"pending"})"));
  const auto seen = fixture.requests().back();
  EXPECT_EQ(seen.header("X-Deletion-Receipt-Secret"), receipt->receipt_secret);
  // The receipt secret alone authorises this read, which is why it still works once the session is
  // gone.
  EXPECT_FALSE(seen.header("Authorization"));
  // The stored copy is what the offline case below falls back to.
  EXPECT_EQ(stored_receipt()->last_response, *pending);

  // The backend unreachable: the stored answer stands in.
  route_status(receipt->operation_id, FixtureResponse::json(502, "{}"));
  auto offline = run(tavelo_account_deletion_status(restarted));
  ASSERT_TRUE(offline.ok());
  EXPECT_EQ(*offline, *pending);

  // Completed (in any letter case) removes the receipt.
  route_status(receipt->operation_id, FixtureResponse::json(200, R"({"status":"COMPLETED"})"));
  ASSERT_TRUE(run(tavelo_account_deletion_status(restarted)).ok());
  EXPECT_FALSE(stored_receipt());
  auto gone = run(tavelo_account_deletion_status(restarted));
  ASSERT_TRUE(gone.ok());
  // Without a receipt the command succeeds with null; having no deletion under way is not an
  // error.
  EXPECT_EQ(*gone, Json(nullptr));
}

TEST_F(AccountDeletion, DeletionEndsTheSessionAndFallsBackToTheStatusRead) {
  // Sets up every part of a session that a deletion must end: access token, refresh token,
  // automation grant with its credential, lease and selected workspace.
  put_in_slot(pair("access-1", std::chrono::seconds(600)));
  store_refresh_token("refresh-1");
  auto [shutdown_sender, shutdown_receiver] = async::make_watch(false);
  hold_grant_lease_and_selection(std::move(shutdown_sender));
  keychain->set(automation::kCredentialKeychainService, automation::kCredentialKeychainAccount,
                "credential");
  // A 204 has no body, so the result expected below is built from the receipt alone, again with an
  // empty secret.
  fixture.route("DELETE", kDeletePath, FixtureResponse{204, {}, "", false});
  auto deleted = run(tavelo_delete_account(state, scope()));
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  const auto receipt = stored_receipt();
  ASSERT_TRUE(receipt);
  EXPECT_EQ(*deleted, (Json{{"operationId", receipt->operation_id}, {"receiptSecret", ""}}));
  EXPECT_EQ(Json::parse(fixture.requests().back().body),
            (Json{{"confirmPermanentDeletion", true},
                  {"operationId", receipt->operation_id},
                  {"receiptSecret", receipt->receipt_secret}}));
  EXPECT_FALSE(slot());
  EXPECT_FALSE(stored_refresh_token());
  // The automation grant and the workspace session end with it, as at logout.
  EXPECT_TRUE(shutdown_receiver.borrow());
  EXPECT_FALSE(keychain->get(automation::kCredentialKeychainService,
                             automation::kCredentialKeychainAccount));
  // The fixture is passed as a parameter, so the pointer is kept in the coroutine's frame and not
  // in the temporary closure. The guarded values are read under their own locks.
  run([](AccountDeletion* self) -> async::Task<void> {
    EXPECT_FALSE(*(co_await self->automation.grant.lock()));
    EXPECT_TRUE((co_await self->workspaces.leases->lock())->empty());
    EXPECT_FALSE(*(co_await self->workspaces.selected_workspace->lock()));
  }(this));

  // A 401 is not retried: the status read answers instead, naming another operation here.
  put_in_slot(pair("access-1", std::chrono::seconds(600)));
  fixture.route("DELETE", kDeletePath, FixtureResponse::json(401, "{}"));
  // The receipt survived the first deletion, so the second one reuses its operation id and this is
  // the path its status read asks for.
  route_status(receipt->operation_id,
               FixtureResponse::json(200, R"({"operationId":"someone-elses-operation"})"));
  auto other = run(tavelo_delete_account(state, scope()));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "Der Lösch-Receipt gehört zu einer anderen Operation.");
  EXPECT_TRUE(slot());  // kept
  // The refused answer did not overwrite the one stored by the first deletion.
  EXPECT_EQ(stored_receipt()->last_response, *deleted);

  route_status(receipt->operation_id, FixtureResponse::json(404, "{}"));
  auto both_failed = run(tavelo_delete_account(state, scope()));
  ASSERT_FALSE(both_failed.ok());
  // With both requests failing, the caller gets the deletion's error (401, session expired) and
  // not the 404 of the status read.
  EXPECT_EQ(both_failed.error(), "Die Tavelo-Sitzung ist abgelaufen.");
  // No refresh is tried after the 401, unlike in the general API proxy.
  EXPECT_EQ(fixture.count("POST", "/api/mobile/auth/refresh"), 0u);
}

TEST_F(AccountDeletion, ConcurrentDeletionsNameOneOperation) {
  put_in_slot(pair("access-1", std::chrono::seconds(600)));
  fixture.route("DELETE", kDeletePath, FixtureResponse::json(200, R"({"status":"queued"})"));
  // Both start before either result is awaited, so they can meet while no receipt exists yet; each
  // must end up with the same one.
  auto a = start(tavelo_delete_account(state, scope()));
  auto b = start(tavelo_delete_account(state, scope()));
  const auto first = *a.get();
  const auto second = *b.get();
  ASSERT_TRUE(first.ok() && second.ok());
  // The answer names no operation, so this id is filled in from the receipt.
  EXPECT_EQ((*first)["operationId"], (*second)["operationId"]);
  const auto requests = fixture.requests();
  // Both deletions reach the server; they share the operation id but are not merged into one
  // request.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Json::parse(requests[0].body)["operationId"],
            Json::parse(requests[1].body)["operationId"]);
  EXPECT_EQ(stored_receipt()->operation_id, (*first)["operationId"]);
}

TEST_F(AccountDeletion, StoredReceiptRulesAndStatusReadFaults) {
  // A repeated key makes the receipt invalid, so neither value of operationId is picked silently.
  keychain->set(kKeychainService, kDeletionReceiptAccount,
                R"({"operationId":"a","operationId":"b","receiptSecret":"s"})");
  const auto deleting = run(tavelo_delete_account(state, scope()));
  const auto reading = run(tavelo_account_deletion_status(state));
  // Both commands refuse the broken receipt with the same text; neither replaces it nor treats it
  // as absent.
  for (const auto* result : {&deleting, &reading}) {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), "Der gespeicherte Lösch-Receipt ist ungültig.");
  }
  // Surrounding blanks and unknown fields are accepted; a missing secret or text after the object
  // is not.
  ASSERT_TRUE(parse_receipt(R"( {"operationId":"a","receiptSecret":"s","x":1} )").ok());
  EXPECT_FALSE(parse_receipt(R"({"operationId":"a"})").ok());
  EXPECT_FALSE(parse_receipt(R"({"operationId":"a","receiptSecret":"s"} x)").ok());

  // An operation id of 15 bytes is never sent for a status read.
  store_receipt({"abcdefghijklmno", std::string(43, 's'), Json{{"status", "pending"}}});
  auto stored_answer = run(tavelo_account_deletion_status(state));
  ASSERT_TRUE(stored_answer.ok());
  // The answer kept in the receipt is returned as it stands, without any request.
  EXPECT_EQ(*stored_answer, (Json{{"status", "pending"}}));
  EXPECT_EQ(fixture.requests().size(), 0u);

  const std::string id = "operation-0123456789";
  // This receipt has no stored answer, so nothing from an earlier read can stand in below.
  store_receipt({id, std::string(43, 's'), std::nullopt});
  route_status(id, FixtureResponse::json(200, ""));
  auto empty = run(tavelo_account_deletion_status(state));
  ASSERT_FALSE(empty.ok());
  EXPECT_TRUE(empty.error().starts_with("Löschstatus ist ungültig: ")) << empty.error();
  // 100,000 nested arrays must end in an ordinary error: the reader stops at its limit of 128
  // levels.
  route_status(id,
               FixtureResponse::json(200, std::string(100'000, '[') + std::string(100'000, ']')));
  auto deep = run(tavelo_account_deletion_status(state));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(),
            "Löschstatus ist ungültig: error reading response: unreadable answer: it nests deeper "
            "than 128 levels");
  route_status(id, FixtureResponse::json(200, R"({"status":"completed "})"));
  ASSERT_TRUE(run(tavelo_account_deletion_status(state)).ok());
  EXPECT_TRUE(stored_receipt());  // a trailing blank is not completed
  // Valid JSON that is not an object is refused with its own text, distinct from the unreadable
  // answers above.
  route_status(id, FixtureResponse::json(200, "[1]"));
  auto not_object = run(tavelo_account_deletion_status(state));
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(not_object.error(), "Der Löschstatus ist unvollständig.");
}

}  // namespace
}  // namespace tavelo::auth

/*
 * Exercises the life of a connector session. The refresh token is kept in the keychain, while the
 * access token and a pending link live in memory; storing, refreshing and clearing have to keep
 * the two places in step. Tests set them up through fixture helpers, run one operation to its end
 * and then look at keychain, memory and the requests the fixture server received. A settable clock
 * makes tokens age without waiting.
 */
#include "documents/connector_tokens.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "documents_fixture.h"
#include "support/scoped_env.h"

namespace tavelo::documents {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::ConnectorTest;
using testing::kAuth;
using testing::kService;
using testing::kTokens;

class TokenCache : public ConnectorTest {
 protected:
  // The default answer to a refresh carries access-2 and refresh-2, which tells refreshed tokens
  // from the "-1" ones the tests store. A test that needs another answer sets the same route
  // again.
  TokenCache() { fixture.route("POST", kAuth + "/refresh", FixtureResponse::json(200, kTokens)); }
  Result<void> store(const char* response) {
    return run(store_session(state, Json::parse(response)));
  }
  std::size_t refreshes() { return fixture.count("POST", kAuth + "/refresh"); }
};

TEST_F(TokenCache, StoringASessionKeepsTheRefreshTokenAndCachesTheTrimmedAccessToken) {
  set_pending_link(PendingLink{"dev", "rid"});
  ASSERT_TRUE(store(R"({"token":"  access-1 ","refreshToken":"refresh-1","extra":1})").ok());
  EXPECT_EQ(stored_refresh_token(), "refresh-1");
  const auto cache = snapshot();
  ASSERT_TRUE(cache.access_token);
  EXPECT_EQ(cache.access_token->access_token, "access-1");
  EXPECT_FALSE(cache.pending_link);
}

// With both fields absent the error names token, which is looked up first. In the last step the
// keychain refuses the write, and the access token is then not cached either: saving has to
// succeed before memory changes, or a session would be in use that is gone after a restart.
TEST_F(TokenCache, AnIncompleteTokenResponseNamesTheFirstMissingFieldAndStoresNothing) {
  set_pending_link(PendingLink{"dev", "rid"});
  auto stored = store(R"({"other":1})");
  EXPECT_EQ(stored.error(), "Documents-Antwort enthält kein token.");
  EXPECT_EQ(store(R"({"token":"a"})").error(), "Documents-Antwort enthält kein refreshToken.");
  keychain->write_error = "locked";
  EXPECT_EQ(store(kTokens).error(),
            "Documents-Verknüpfung konnte nicht sicher gespeichert werden: locked");
  EXPECT_TRUE(keychain->entries.empty());
  EXPECT_FALSE(snapshot().access_token);
  EXPECT_TRUE(snapshot().pending_link);
}

TEST_F(TokenCache, ATokenWithMoreThanFortyFiveSecondsLeftIsReusedAndOtherwiseRefreshed) {
  store_refresh_token("refresh-0");
  ASSERT_TRUE(store(R"({"token":"access-1","refreshToken":"refresh-1"})").ok());
  // A token lasts 480 seconds from when it was stored. At 434 seconds it has 46 left and is
  // reused; at 435 it has exactly 45 left and is replaced.
  elapsed->store(480 - 46);
  EXPECT_EQ(run(ensure_access_token(state)).value(), "access-1");
  EXPECT_EQ(refreshes(), 0u);
  elapsed->store(480 - 45);
  EXPECT_EQ(run(ensure_access_token(state)).value(), "access-2");
  EXPECT_EQ(refreshes(), 1u);
  const auto sent = calls_to(kAuth + "/refresh");
  const Json body = Json::parse(sent[0].body);
  // The token sent is the one saved with the session, so storing it replaced the earlier
  // refresh-0.
  EXPECT_EQ(body["refreshToken"], "refresh-1");
  EXPECT_EQ(body["requestId"].get<std::string>().size(), 43u);
  EXPECT_FALSE(sent[0].header("Authorization"));
  EXPECT_EQ(stored_refresh_token(), "refresh-2");
}

TEST_F(TokenCache, ConcurrentRefreshesSendOneRequest) {
  store_refresh_token("refresh-1");
  std::promise<void> release;
  // A shared future can be copied into the handler, which then holds its answer back until the
  // test releases it. That keeps the first refresh under way while the second arrives.
  auto released = release.get_future().share();
  fixture.route("POST", kAuth + "/refresh", [released](const FixtureRequest&) {
    released.wait();
    return FixtureResponse::json(200, kTokens);
  });
  auto first = std::async(std::launch::async, [&] { return run(refresh_access_token(state)); });
  auto second = std::async(std::launch::async, [&] { return run(refresh_access_token(state)); });
  // Both tasks are in: one sends, the other waits for the refresh lock.
  while (fixture.requests().empty() || state.refresh_lock->queued() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  release.set_value();
  EXPECT_EQ(first.get().value(), "access-2");
  EXPECT_EQ(second.get().value(), "access-2");
  // The waiting task must take the token the first one obtained. Sending its own request after
  // getting the lock would make this two.
  EXPECT_EQ(refreshes(), 1u);
}

TEST_F(TokenCache, OnlyARefreshRejectedWith401Or403EndsTheLink) {
  for (int status : {401, 403, 400, 500}) {
    SCOPED_TRACE(status);
    // Set up anew in each round, because the rounds with 401 and 403 delete both the token and the
    // pending link.
    store_refresh_token("refresh-1");
    set_pending_link(PendingLink{"dev", "rid"});
    fixture.route("POST", kAuth + "/refresh",
                  FixtureResponse::json(status, R"({"detail":"abgelehnt"})"));
    EXPECT_EQ(run(refresh_access_token(state)).error(), "abgelehnt");
    const bool ends = status == 401 || status == 403;
    EXPECT_EQ(stored_refresh_token().has_value(), !ends);
    EXPECT_EQ(snapshot().pending_link.has_value(), !ends);
  }
}

TEST_F(TokenCache, KeychainFailuresAndAMissingTokenHaveTheirOwnTexts) {
  EXPECT_EQ(run(refresh_access_token(state)).error(), "Fenro Documents ist nicht verknüpft.");
  keychain->read_error = "denied";
  EXPECT_EQ(run(refresh_access_token(state)).error(),
            "Documents-Verknüpfung konnte nicht sicher gelesen werden: denied");
  // The read error is still set at this point, yet the open error is reported: opening the
  // keychain comes before reading from it.
  keychain->open_error = "no daemon";
  EXPECT_EQ(run(refresh_access_token(state)).error(),
            "Betriebssystem-Schlüsselbund ist nicht verfügbar: no daemon");
  EXPECT_EQ(refreshes(), 0u);
}

// No tokens are stored by hand here, so it is the refresh itself that has to drop the pending
// link.
TEST_F(TokenCache, ARefreshDropsAPendingLink) {
  store_refresh_token("refresh-1");
  set_pending_link(PendingLink{"dev", "rid"});
  ASSERT_TRUE(run(refresh_access_token(state)).ok());
  EXPECT_FALSE(snapshot().pending_link);
}

TEST_F(TokenCache, ClearingEmptiesMemoryFirstAndToleratesAMissingEntry) {
  ASSERT_TRUE(store(kTokens).ok());
  // Memory is emptied before the keychain entry is removed. If the removal fails, the access token
  // is gone all the same, and the refresh token remains for another try.
  keychain->remove_error = "busy";
  EXPECT_EQ(run(clear_connector(state)).error(),
            "Documents-Verknüpfung konnte nicht entfernt werden: busy");
  EXPECT_FALSE(snapshot().access_token);
  EXPECT_TRUE(stored_refresh_token());
  keychain->remove_error.reset();
  EXPECT_TRUE(run(clear_connector(state)).ok());
  // The call before has already removed the entry, so this one finds nothing and still has to
  // succeed.
  EXPECT_TRUE(run(clear_connector(state)).ok());
  EXPECT_FALSE(stored_refresh_token());
}

TEST_F(TokenCache, SelfTestModeKeepsOffTheRealEntry) {
  // While this variable is set, the connector uses a keychain service name of its own. Storing and
  // clearing must leave the token under the usual name as it was.
  tavelo::testing::ScopedEnv self_test("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST", "1");
  store_refresh_token("users-real-token");
  ASSERT_TRUE(store(kTokens).ok());
  ASSERT_TRUE(run(clear_connector(state)).ok());
  EXPECT_EQ(stored_refresh_token(), "users-real-token");
  ASSERT_TRUE(store(kTokens).ok());
  EXPECT_EQ(keychain->get("app.tavelo.desktop.lifecycle-test", kRefreshTokenAccount), "refresh-2");
}

}  // namespace
}  // namespace tavelo::documents

/*
 * Checks how a session gets, keeps and loses its tokens, its installation id and its keychain
 * entries. A typical test seeds the slot or the keychain, routes a reply, runs one call and then
 * looks beyond the result at the slot, the keychain and the request count, because a call can
 * return the right value and still leave one of those wrong. Error texts are compared in German,
 * as the calls return them. Tests that set the self-test variable unset it again, since the
 * environment belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <cstdlib>
#include <thread>

#include "auth/keyring.h"
#include "auth/session_keeping.h"
#include "auth/token_response.h"
#include "auth/tokens.h"
#include "service_paths.h"
#include "session_fixture.h"

namespace tavelo::auth {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::kTokenReply;
using testing::SessionTest;

using testing::kRefreshPath;

// Either caller alone would refresh, as both find only 10 s left. One request with access-2 for
// both means that the later caller took the first one's result instead of spending refresh-1 a
// second time.
TEST_F(SessionTest, ConcurrentCallersWithAStaleTokenShareOneRefresh) {
  store_refresh_token("refresh-1");
  put_in_slot(pair("access-1", std::chrono::seconds(10)));  // stale: within the 60 s margin
  fixture.route("POST", kRefreshPath, [](const FixtureRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // let the second caller queue
    return FixtureResponse::json(200, kTokenReply);
  });
  const auto caller = [this]() -> async::Task<std::string> {
    auto tokens = co_await ensure_tokens(state);
    co_return tokens.ok() ? tokens->access_token : tokens.error();
  };
  auto first = boost::asio::co_spawn(runtime.executor(), caller(), boost::asio::use_future);
  auto second = boost::asio::co_spawn(runtime.executor(), caller(), boost::asio::use_future);
  const std::pair<std::string, std::string> both(first.get(), second.get());
  EXPECT_EQ(both.first, "access-2");
  EXPECT_EQ(both.second, "access-2");
  EXPECT_EQ(fixture.count("POST", kRefreshPath), 1u);
  EXPECT_EQ(stored_refresh_token(), "refresh-2");
  ASSERT_TRUE(slot());
  EXPECT_EQ(slot()->session, Json::parse(R"({"user":"u1"})"));

  // A fresh pair is handed out without any request.
  auto again = run(ensure_tokens(state));
  // The reply gave 3600 s, far beyond the margin, so the count must stay at one.
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(fixture.count("POST", kRefreshPath), 1u);
}

TEST_F(SessionTest, RefreshSendsTheDeviceRecordWithTheStoredToken) {
  store_refresh_token("refresh-1");
  fixture.route("POST", kRefreshPath, FixtureResponse::json(200, kTokenReply));
  ASSERT_TRUE(run(refresh_tokens(state)).ok());
  const auto seen = fixture.requests().back();
  // The refresh token in the body is the only credential; a bearer header would carry an access
  // token that may have expired.
  EXPECT_FALSE(seen.header("Authorization"));
  // The test stored no id, so the refresh itself must have made one and saved it before sending.
  const auto id = keychain->get(kKeychainService, kInstallationIdAccount);
  ASSERT_TRUE(id);
  const Json expected = {{"appVersion", "0.1.104"},
                         {"buildNumber", "0.1.104"},
                         {"deviceId", *id},
                         {"deviceModel", "Desktop"},
                         {"deviceName", "Tavelo Desktop"},
                         {"installationId", *id},
                         {"locale", "de-DE"},
                         {"osVersion", "macos"},
                         {"platform", "macos"},
                         {"pushEnvironment", "production"},
                         {"refreshToken", "refresh-1"}};
  // Compared as serialised text, so the body must match byte for byte, key order included.
  EXPECT_EQ(seen.body, expected.dump());
}

// A 401 is final: slot and keychain entry both go. The next ensure_tokens then finds nothing to
// refresh with and fails without a request, which is why the count stays at one.
TEST_F(SessionTest, ARejectedRefreshEndsTheSession) {
  store_refresh_token("refresh-1");
  put_in_slot(pair("access-1", std::chrono::seconds(30)));
  fixture.route("POST", kRefreshPath, FixtureResponse::json(401, R"({"detail":"nope"})"));
  auto refreshed = run(refresh_tokens(state));
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), "Die Tavelo-Sitzung ist abgelaufen.");
  EXPECT_FALSE(slot());
  EXPECT_FALSE(stored_refresh_token());

  auto next = run(ensure_tokens(state));
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error(), "Keine gespeicherte Tavelo-Sitzung vorhanden.");
  EXPECT_EQ(fixture.count("POST", kRefreshPath), 1u);
}

// Only a 401 ends the session. After a 403, a 500 or a 200 with an unusable body the old pair and
// the stored token must survive, so that a later try can still succeed.
TEST_F(SessionTest, OtherRefreshFailuresLeaveSlotAndKeychainAlone) {
  struct Case {
    FixtureResponse reply;
    std::string error;
  };
  // The reply's detail text is used where there is one, and the status otherwise. The last two are
  // successful replies with bad bodies: a missing field is named, and -1 is refused instead of
  // wrapping round to a huge unsigned lifetime.
  const Case cases[] = {
      {FixtureResponse::json(403, R"({"detail":"Gesperrt"})"), "Gesperrt"},
      {FixtureResponse::json(500, "oops"), "Tavelo API antwortete mit Status 500."},
      {FixtureResponse::json(200, R"({"accessToken":"a","expiresInSeconds":5,"session":null})"),
       "Die erneuerte Desktop-Sitzung ist unvollständig: missing field `refreshToken`"},
      {FixtureResponse::json(
           200, R"({"accessToken":"a","refreshToken":"r","expiresInSeconds":-1,"session":null})"),
       "Die erneuerte Desktop-Sitzung ist unvollständig: invalid value: integer `-1`, expected "
       "u64"},
  };
  store_refresh_token("refresh-1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Put back at each turn, so every case starts from the same pair whatever the one before it
    // did.
    put_in_slot(pair("access-1", std::chrono::seconds(30)));
    fixture.route("POST", kRefreshPath, c.reply);
    auto refreshed = run(refresh_tokens(state));
    ASSERT_FALSE(refreshed.ok());
    EXPECT_EQ(refreshed.error(), c.error);
    ASSERT_TRUE(slot());
    EXPECT_EQ(slot()->access_token, "access-1");
    EXPECT_EQ(stored_refresh_token(), "refresh-1");
  }
}

// A keychain that opens but cannot be read and one that cannot be opened give different texts,
// each ending in the backend's own message. Neither may pass for a missing session, which would
// send the user to sign in again.
TEST_F(SessionTest, KeychainFailuresBecomeTheSessionTexts) {
  keychain->read_error = "locked";
  auto unreadable = run(ensure_tokens(state));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "Gespeicherte Tavelo-Sitzung konnte nicht gelesen werden: locked");
  keychain->read_error.reset();

  keychain->open_error = "no Secret Service";
  auto closed = run(ensure_tokens(state));
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "Betriebssystem-Schlüsselbund ist nicht verfügbar: no Secret Service");
  keychain->open_error.reset();
}

TEST_F(SessionTest, AShortLifetimeCountsAsSixtySecondsAndIsNeverFresh) {
  store_refresh_token("refresh-1");
  fixture.route("POST", kRefreshPath,
                FixtureResponse::json(200, R"({"accessToken":"a","refreshToken":"r",
                                              "expiresInSeconds":60,"session":null})"));
  // A lifetime of 60 s is never more than the 60 s margin, so the second call refreshes again: two
  // calls, two requests.
  ASSERT_TRUE(run(ensure_tokens(state)).ok());
  ASSERT_TRUE(run(ensure_tokens(state)).ok());
  EXPECT_EQ(fixture.count("POST", kRefreshPath), 2u);
  // The lower bound leaves ten seconds for a slow machine between storing and reading.
  const auto left = slot()->expires_at - std::chrono::steady_clock::now();
  EXPECT_GT(left, std::chrono::seconds(50));
  EXPECT_LE(left, std::chrono::seconds(60));
  // One captured time serves both sides of the comparison, so the edge is exact: 60 s left is not
  // fresh, 60 s and one nanosecond is.
  const auto now = std::chrono::steady_clock::now();
  EXPECT_FALSE(is_fresh(pair("a", std::chrono::seconds(0)), now));
  TokenState edge = pair("a", std::chrono::seconds(0));
  edge.expires_at = now + std::chrono::seconds(60);
  EXPECT_FALSE(is_fresh(edge, now));
  edge.expires_at += std::chrono::nanoseconds(1);
  EXPECT_TRUE(is_fresh(edge, now));
}

// The largest 64-bit count of seconds does not fit the clock's range. Added unclamped, it could
// wrap to a time in the past and make a new token look expired.
TEST_F(SessionTest, AHugeLifetimeIsClampedInsteadOfOverflowing) {
  auto tokens = run(store_tokens(
      state, TokenResponse{"a", "r", std::numeric_limits<std::uint64_t>::max(), nullptr}));
  EXPECT_TRUE(is_fresh(tokens, std::chrono::steady_clock::now()));
}

// A rejection may arrive late, after another caller has already stored a newer pair, so the slot
// is emptied only if it still holds the rejected token. The value "access-" is a prefix of
// "access-1" and shows that the whole string is compared.
TEST_F(SessionTest, ARejectedTokenIsDroppedOnlyWhileItIsStillCurrent) {
  put_in_slot(pair("access-1", std::chrono::hours(1)));
  run(clear_rejected_access_token(state, "access-2"));
  run(clear_rejected_access_token(state, "access-"));
  ASSERT_TRUE(slot());
  run(clear_rejected_access_token(state, "access-1"));
  EXPECT_FALSE(slot());
  run(clear_rejected_access_token(state, "access-1"));  // empty slot: nothing happens
  EXPECT_FALSE(slot());
}

TEST_F(SessionTest, InstallationIdIsKeptWhenWellFormedAndReplacedOtherwise) {
  const std::string good = "0123456789abcdef0123456789abcdef";
  keychain->set(kKeychainService, kInstallationIdAccount, good);
  EXPECT_EQ(*run(installation_id(state)), good);

  // Too short, upper case, too long and empty. Each is replaced by 32 lower-case hex digits, and
  // the second call must return the same id, so the replacement was stored and is accepted as well
  // formed.
  for (const std::string& bad :
       {std::string(15, 'a'), std::string("0123456789ABCDEF0123456789ABCDEF"), std::string(33, 'a'),
        std::string()}) {
    keychain->set(kKeychainService, kInstallationIdAccount, bad);
    auto id = run(installation_id(state));
    ASSERT_TRUE(id.ok());
    EXPECT_NE(*id, bad);
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(keychain->get(kKeychainService, kInstallationIdAccount), *id);
    EXPECT_EQ(*run(installation_id(state)), *id);
  }

  // An unreadable entry is an error and not a reason to make a new id, which would turn this
  // installation into another device.
  keychain->read_error = "timeout";
  auto unreadable = run(installation_id(state));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "Gerätekennung konnte nicht gelesen werden: timeout");
  keychain->read_error.reset();

  // The entries go first; a well-formed id left there would be returned without a write, and
  // write_error would never be met.
  keychain->entries.clear();
  keychain->write_error = "denied";
  auto unsaved = run(installation_id(state));
  ASSERT_FALSE(unsaved.ok());
  EXPECT_EQ(unsaved.error(), "Gerätekennung konnte nicht sicher gespeichert werden: denied");
}

TEST_F(SessionTest, InstallationIdIsReadFromTheKeychainAtEveryCallAndMadeOnceByConcurrentCallers) {
  // Two first callers at once: each reads, one id is made and stored, both get it.
  auto first = start(installation_id(state));
  auto second = start(installation_id(state));
  const auto a = first.get();
  const auto b = second.get();
  // Two layers are tested before value(): the optional added by start and the result of the call
  // itself.
  ASSERT_TRUE(a && a->ok() && b && b->ok());
  EXPECT_EQ(a->value(), b->value());
  EXPECT_EQ(keychain->get(kKeychainService, kInstallationIdAccount), a->value());
  // One read for each call, even though only one of them made the id.
  EXPECT_EQ(keychain->reads, 2);

  // No copy in memory: a locked keychain is an error, and an entry removed during the run is
  // made again and stored.
  keychain->read_error = "locked";
  auto locked = run(installation_id(state));
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error(), "Gerätekennung konnte nicht gelesen werden: locked");
  keychain->read_error.reset();
  keychain->entries.clear();
  auto made = run(installation_id(state));
  ASSERT_TRUE(made.ok());
  EXPECT_NE(*made, a->value());
  EXPECT_EQ(keychain->get(kKeychainService, kInstallationIdAccount), *made);
  EXPECT_EQ(*run(installation_id(state)), *made);

  // The self-test mode's keychain service has an id of its own.
  ::setenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST", "1", 1);
  // The variable has to stay set until run returns, because the keychain service is chosen during
  // the call.
  auto own = run(installation_id(state));
  ::unsetenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST");
  ASSERT_TRUE(own.ok());
  EXPECT_NE(*own, *made);
  EXPECT_EQ(keychain->get(kLifecycleTestKeychainService, kInstallationIdAccount), *own);
}

// The comparison is exact: a trailing space, a leading zero, "true" and an empty value all leave
// the normal service in use.
TEST_F(SessionTest, SelfTestModeUsesItsOwnKeychainServiceOnlyForExactlyOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"1", "app.tavelo.desktop.lifecycle-test"},
      {"1 ", "app.tavelo.desktop"},
      {"01", "app.tavelo.desktop"},
      {"true", "app.tavelo.desktop"},
      {"", "app.tavelo.desktop"},
  };
  for (const auto& [value, service] : cases) {
    setenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST", value, 1);
    EXPECT_EQ(keychain_service(), service) << value;
  }
  setenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST", "1", 1);
  // This helper names the normal service directly, so it writes there even while the variable is
  // set. The token stored through the session must land in the other service and leave this one as
  // it was.
  store_refresh_token("normal");
  (void)run(store_tokens(state, TokenResponse{"a", "test-token", 100, nullptr}));
  unsetenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST");
  EXPECT_EQ(keychain_service(), "app.tavelo.desktop");
  EXPECT_EQ(keychain->get(kLifecycleTestKeychainService, kRefreshTokenAccount), "test-token");
  EXPECT_EQ(stored_refresh_token(), "normal");
}

// The second deletion finds no entry and reports an error, so a caller that does not mind a
// missing credential has to allow for it. Only the prefix is compared, as the rest comes from the
// keychain.
TEST_F(SessionTest, DeletingTheRefreshCredentialReportsAMissingEntry) {
  store_refresh_token("r");
  EXPECT_TRUE(run(delete_refresh_credential(state)).ok());
  auto again = run(delete_refresh_credential(state));
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().starts_with("Schlüsselbund konnte nicht bereinigt werden: "));
}

TEST(RandomTokens, AreUnpaddedBase64UrlOfTheRequestedLength) {
  // Three bytes make four characters, and one or two left over make two or three. So 32 bytes give
  // 40 + 3 = 43, and 48 bytes give exactly 64.
  const std::pair<std::size_t, std::size_t> lengths[] = {{0, 0}, {1, 2},   {2, 3},
                                                         {3, 4}, {32, 43}, {48, 64}};
  for (const auto& [bytes, chars] : lengths) {
    const auto token = random_url_safe(bytes);
    EXPECT_EQ(token.size(), chars) << bytes;
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
  }
  EXPECT_NE(random_url_safe(32), random_url_safe(32));
  const auto uuid = random_uuid_hex();
  // Without hyphens, digit 12 is the version, 4 for random, and digit 16 holds the variant, whose
  // top bits 10 allow only 8, 9, a or b.
  EXPECT_EQ(uuid[12], '4');
  EXPECT_NE(std::string("89ab").find(uuid[16]), std::string::npos);
}

TEST(TokenReply, ReadsObjectsAndFourElementArraysStrictly) {
  // The array form is positional: access token, refresh token, lifetime, session.
  auto array = read_token_response(Json::parse(R"(["a","r",7,null])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->expires_in_seconds, 7u);
  EXPECT_TRUE(array->session.is_null());
  // The session may be null but not absent, the lifetime must be written as an integer, so 7.0 and
  // 1e3 fail although their values are whole, and the tokens must be strings. An array one element
  // short and a bare string are refused too.
  const char* faults[] = {
      R"({"accessToken":"a","refreshToken":"r","expiresInSeconds":7})",
      R"({"accessToken":"a","refreshToken":"r","expiresInSeconds":7.0,"session":null})",
      R"({"accessToken":"a","refreshToken":"r","expiresInSeconds":1e3,"session":null})",
      R"({"accessToken":1,"refreshToken":"r","expiresInSeconds":7,"session":null})",
      R"(["a","r",7])",
      R"("token")",
  };
  for (const char* text : faults) EXPECT_FALSE(read_token_response(Json::parse(text)).ok()) << text;
}

}  // namespace
}  // namespace tavelo::auth

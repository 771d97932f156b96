/*
 * Checks the generic API proxy command and the opening of external links. A proxied call validates
 * path and method first, then sends the access token, and on a 401 refreshes once and repeats the
 * request; the last proxy test goes through the dispatcher to cover argument reading and the
 * reply. The fixture server records every request, so the tests judge what was sent as well as
 * what came back. The link tests use a fake app that records the addresses it was told to open.
 */
#include <gtest/gtest.h>

#include <future>

#include "auth/api_request_proxy.h"
#include "auth/external_url.h"
#include "lib/dispatcher.h"
#include "session_fixture.h"
#include "support/fake_app.h"

namespace tavelo::auth {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::kTokenReply;
using testing::SessionTest;

// Starts each test with a refresh token in the keychain and a refresh route that answers; the pair
// it hands out is access-2 and refresh-2, as the tests below show. Tests that want a live access
// token put access-1 in the slot themselves.
class ApiRequestProxy : public SessionTest {
 protected:
  ApiRequestProxy() {
    store_refresh_token("refresh-1");
    fixture.route("POST", "/api/mobile/auth/refresh", FixtureResponse::json(200, kTokenReply));
  }
  // Runs the command to its end, so all its requests are recorded by the time it returns.
  Result<Json> call(std::string method, std::string path, std::optional<Json> body) {
    return run(tavelo_api_request(state, std::move(method), std::move(path), std::move(body)));
  }
  // Picks the requests to one exact path in the order sent, which leaves out the refresh calls in
  // between.
  std::vector<FixtureRequest> calls_to(const std::string& path) {
    std::vector<FixtureRequest> out;
    for (auto& r : fixture.requests()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }
};

TEST_F(ApiRequestProxy, RetriesOnceAfterARejectionWithTheRefreshedToken) {
  put_in_slot(pair("access-1", std::chrono::hours(1)));
  // Only the refreshed token is accepted, so success proves that the repeat did not reuse
  // access-1.
  fixture.route("PUT", "/api/mobile/prefs", [](const FixtureRequest& r) {
    return r.header("Authorization") == "Bearer access-2"
               ? FixtureResponse::json(200, R"({"saved":true})")
               : FixtureResponse::json(401, "");
  });
  // The blanks around the method are trimmed before sending: the server sees plain PUT.
  auto result = call(" PUT\t", "/api/mobile/prefs", Json::parse(R"({"z":1,"a":2})"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, Json::parse(R"({"saved":true})"));
  const auto sent = calls_to("/api/mobile/prefs");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
  EXPECT_EQ(sent[1].header("Authorization"), "Bearer access-2");
  EXPECT_EQ(sent[0].method, "PUT");
  // The body goes out with its keys sorted, not in the order the caller wrote them.
  EXPECT_EQ(sent[0].body, R"({"a":2,"z":1})");
  // The retry must carry the same body, so it has to survive the first send.
  EXPECT_EQ(sent[1].body, sent[0].body);
}

TEST_F(ApiRequestProxy, ASecondRejectionEndsWithTheSessionExpiredText) {
  put_in_slot(pair("access-1", std::chrono::hours(1)));
  fixture.route("GET", "/api/mobile/me", FixtureResponse::json(401, ""));
  auto result = call("GET", "/api/mobile/me", std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Die Tavelo-Sitzung ist abgelaufen.");
  // Two calls and one refresh: the second 401 ends the attempt, so a server that keeps refusing
  // cannot cause a loop.
  EXPECT_EQ(calls_to("/api/mobile/me").size(), 2u);
  EXPECT_EQ(fixture.count("POST", "/api/mobile/auth/refresh"), 1u);
  // The refused access token is dropped from the slot.
  EXPECT_FALSE(slot());
  EXPECT_EQ(stored_refresh_token(), "refresh-2");  // kept: only the access token was refused
}

TEST_F(ApiRequestProxy, RefusesPathsAndMethodsBeforeAnyTokenWork) {
  // Covers a path with a parent step, then methods that are empty, blank, split by a space or not
  // ASCII.
  const std::pair<const char*, const char*> cases[] = {
      {"GET", "/api/mobile/../admin"}, {"", "/api/mobile/me"},           {"  ", "/api/mobile/me"},
      {"GE T", "/api/mobile/me"},      {"G\xC3\xA9T", "/api/mobile/me"},
  };
  for (const auto& [method, path] : cases) {
    auto result = call(method, path, std::nullopt);
    ASSERT_FALSE(result.ok());
    // The expected text follows from the path: the case with ".." must fail on its path, all
    // others on their method.
    EXPECT_EQ(result.error(), std::string(path).find("..") != std::string::npos
                                  ? "Der API-Pfad ist nicht erlaubt."
                                  : "Ungültige API-Methode.")
        << method;
  }
  EXPECT_TRUE(fixture.requests().empty());
  // Not even the keychain is read, so a refused request cannot trigger a refresh.
  EXPECT_EQ(keychain->reads, 0);
}

TEST_F(ApiRequestProxy, PassesOtherFailuresOnAsText) {
  put_in_slot(pair("access-1", std::chrono::hours(1)));
  // The lower-case method is sent as given; trimming is the only change the tests show.
  fixture.route("get", "/api/mobile/me", FixtureResponse::json(404, R"({"message":"Weg"})"));
  auto result = call("get", "/api/mobile/me", std::nullopt);
  ASSERT_FALSE(result.ok());
  // The message field of the error answer becomes the whole error text.
  EXPECT_EQ(result.error(), "Weg");
  EXPECT_EQ(fixture.requests().back().method, "get");
}

// What the page judges its realtime sessions by: the service's clock, from the answers' Date,
// whatever this machine's wall clock says.
TEST_F(ApiRequestProxy, TheServiceClockFollowsTheDateOfEveryAnswer) {
  put_in_slot(pair("access-1", std::chrono::hours(1)));
  const auto& clock = *state.services->service_clock;
  // Before the first answer the clock has no time to give, and it does not fall back to the
  // machine's.
  EXPECT_EQ(clock.now_unix_ms(), std::nullopt);
  auto answer = FixtureResponse::json(200, R"({"ok":true})");
  answer.headers.emplace_back("Date", "Wed, 16 Dec 2026 08:00:00 GMT");
  fixture.route("POST", "/api/mobile/messenger/realtime-session", answer);
  ASSERT_TRUE(call("POST", "/api/mobile/messenger/realtime-session", Json::object()).ok());
  const auto heard = clock.now_unix_ms();
  ASSERT_TRUE(heard);
  // 1797408000000 is the Date header above in Unix milliseconds. The clock runs on after the
  // answer, so up to a minute more is accepted.
  EXPECT_GE(*heard, 1797408000000);
  EXPECT_LT(*heard, 1797408000000 + 60000);

  auto refused = FixtureResponse::json(409, R"({"detail":"Nein."})");
  refused.headers.emplace_back("Date", "Thu, 17 Dec 2026 08:00:00 GMT");
  fixture.route("POST", "/api/mobile/other", refused);
  ASSERT_FALSE(call("POST", "/api/mobile/other", Json::object()).ok());
  // The 409 is dated one day later, which is 86400000 ms, so refused answers move the clock too.
  EXPECT_GE(*clock.now_unix_ms(), 1797408000000 + 86400000);
}

// Through the dispatcher, as the front end calls it.
TEST_F(ApiRequestProxy, TheCommandReadsItsRequestRecordAndSendsNoBodyForNull) {
  put_in_slot(pair("access-1", std::chrono::hours(1)));
  fixture.route("POST", "/api/mobile/ping", FixtureResponse::json(200, ""));
  // The command gets the fixture's own services, token slot and refresh lock, so it works on the
  // session prepared above.
  AppStates states;
  states.auth.services = state.services;
  states.auth.auth_state = state.auth_state;
  states.auth.refresh_lock = state.refresh_lock;
  Dispatcher dispatcher(states, runtime);
  tavelo::testing::FakeApp app;
  // Sends one command and blocks for its reply. The promise is a local that the reply channel
  // refers to, so the wait must finish before this returns.
  const auto dispatch = [&](Json args) {
    std::promise<IpcReply> reply;
    IpcRequest request{"tavelo_api_request", std::move(args), &app,
                       ReplyChannel([&reply](IpcReply r) { reply.set_value(std::move(r)); })};
    EXPECT_TRUE(dispatcher.dispatch_command(request));
    return reply.get_future().get();
  };
  auto ok = dispatch(
      Json::parse(R"({"request":{"method":"POST","path":"/api/mobile/ping","body":null}})"));
  EXPECT_TRUE(ok.ok) << ok.body;
  // An empty 200 answer reaches the front end as an empty object.
  EXPECT_EQ(ok.body, "{}");
  const auto sent = fixture.requests().back();
  EXPECT_EQ(sent.body, "");
  // A null body counts as no body, so no content type is sent either.
  EXPECT_FALSE(sent.header("Content-Type"));

  // A request record without a path fails with a reply naming the missing field; it does not go
  // unanswered.
  auto missing = dispatch(Json::parse(R"({"request":{"method":"POST"}})"));
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.body.find("missing field `path`"), std::string::npos) << missing.body;
}

TEST(OpenExternalUrl, OpensOnlyPlainHttpsAddressesInTheirNormalForm) {
  tavelo::testing::FakeApp app;
  // Pairs of input and the address opened. Surrounding white space goes, including the no-break
  // and the ideographic space; scheme and host become lower case, the default port 443 is dropped
  // and an empty path becomes "/". A port such as 8443, the query and the fragment stay.
  const std::pair<const char*, const char*> opens[] = {
      {"  https://example.com/a \n", "https://example.com/a"},
      {"\xC2\xA0https://example.com\xE3\x80\x80", "https://example.com/"},
      {"HTTPS://Example.COM:443", "https://example.com/"},
      {"https://127.0.0.1:8443/x?y#z", "https://127.0.0.1:8443/x?y#z"},
  };
  for (const auto& [input, opened] : opens) {
    auto result = open_external_url(app, input);
    ASSERT_TRUE(result.ok()) << input << ": " << result.error();
    EXPECT_EQ(app.opened_urls.back(), opened);
  }
  // Two kinds of refusal: addresses that parse but use another scheme or carry a user name or
  // password, and text that is no absolute address at all. A password without a user name is
  // enough to be refused.
  const std::pair<const char*, const char*> refusals[] = {
      {"http://example.com", "Die externe Adresse ist nicht erlaubt."},
      {"mailto:a@example.com", "Die externe Adresse ist nicht erlaubt."},
      {"file:///etc/passwd", "Die externe Adresse ist nicht erlaubt."},
      {"tavelo://workspace/x", "Die externe Adresse ist nicht erlaubt."},
      {"https://user@example.com", "Die externe Adresse ist nicht erlaubt."},
      {"https://user:pw@example.com", "Die externe Adresse ist nicht erlaubt."},
      {"https://:pw@example.com", "Die externe Adresse ist nicht erlaubt."},
      {"example.com", "Die externe Adresse ist ungültig."},
      {"/path", "Die externe Adresse ist ungültig."},
      {"", "Die externe Adresse ist ungültig."},
  };
  const auto before = app.opened_urls.size();
  for (const auto& [input, text] : refusals) {
    auto result = open_external_url(app, input);
    ASSERT_FALSE(result.ok()) << input;
    EXPECT_EQ(result.error(), text) << input;
  }
  // None of the refused inputs reached the app.
  EXPECT_EQ(app.opened_urls.size(), before);

  // Makes the fake app fail to open; its reason must be appended to the error text.
  app.open_error = "no browser";
  auto failed = open_external_url(app, "https://example.com");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Die externe Adresse konnte nicht geöffnet werden: no browser");
}

}  // namespace
}  // namespace tavelo::auth

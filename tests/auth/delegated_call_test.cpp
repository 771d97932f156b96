/*
 * Checks which messenger calls may be made on behalf of a producer and what goes over the wire
 * when one is. The plain tests feed methods, paths and ids to the validators without a server. The
 * fixture tests run the whole exchange against a local service: the session's access token buys a
 * delegate token, and that second token then authorizes the call itself. Session, stored refresh
 * token and routes have to be in place before a request is run, and the recorded requests are read
 * afterwards.
 */
#include "auth/delegated_call.h"

#include <gtest/gtest.h>

#include "session_fixture.h"
#include "support/path_spellings.h"

namespace tavelo::auth {
namespace {

using tavelo::testing::FixtureResponse;
using testing::kTokenReply;
using testing::SessionTest;

// The table below compares these texts exactly, so they tell which check turned a path down: its
// form, the method on the collection route, or the offer id.
constexpr const char* kPathRefused = "Der delegierte Call-Pfad ist nicht erlaubt.";
constexpr const char* kMethodRefused = "Die delegierte Call-Methode ist nicht erlaubt.";
constexpr const char* kOfferRefused = "Die Call-Offer-ID ist ungültig.";
// Holds the same producer id that request() fills in; if the two differ, the token request misses
// this route.
constexpr const char* kTokenPath =
    "/api/mobile/producer-delegations/prod-1/tokens/messenger.delegate";

TEST(DelegatedRoutes, NoSpellingThatAServerRoutesToARefusedRoutePasses) {
  const char* dir = "/api/messenger-calls/offers/abc";
  // The targets are refused for different reasons: runtime-config is read with GET, accept needs
  // POST, and admin lies outside the offers. A respelled form must not turn one of them into a
  // pass.
  const std::pair<const char*, const char*> targets[] = {
      {"POST", "/api/messenger-calls/offers/abc/runtime-config"},
      {"GET", "/api/messenger-calls/offers/abc/accept"},
      {"POST", "/api/messenger-calls/admin"},
  };
  for (const auto& [method, target] : targets) {
    for (const auto& spelling : tavelo::testing::spellings_of(target, dir)) {
      EXPECT_FALSE(validate_delegated_call_path(method, spelling.path).ok())
          << spelling.name << ": " << method << " " << spelling.path;
    }
  }
}

TEST(DelegatedRoutes, OnlyTheSixOfferRoutesWithTheirMethodPass) {
  struct Case {
    const char* method;
    std::string path;
    const char* error;  // null: allowed
  };
  // Rows that break two rules fix the order of the checks. "a..b" is no valid id either, yet it
  // gets the path text, so the form of the whole path is looked at first. "a.c/end/x/y" has a bad
  // id and too many segments and gets the id text, so the id comes before the route's tail. A
  // wrong method has its own text only on the collection; GET on "abc/end" is reported as a path.
  // Ids run from 3 to 256 characters: "ab" and 257 letters fail, "abc" and 256 pass.
  const std::vector<Case> cases = {
      {"POST", "/api/messenger-calls/offers", nullptr},
      {"POST", "/api/messenger-calls/offers/", nullptr},
      {"GET", "/api/messenger-calls/offers", kMethodRefused},
      {"GET", "/api/messenger-calls/offers/abc", nullptr},
      {"POST", "/api/messenger-calls/offers/abc", kPathRefused},
      {"GET", "/api/messenger-calls/offers/abc/runtime-config", nullptr},
      {"POST", "/api/messenger-calls/offers/abc/runtime-config", kPathRefused},
      {"POST", "/api/messenger-calls/offers/abc/accept", nullptr},
      {"POST", "/api/messenger-calls/offers/abc/decline", nullptr},
      {"POST", "/api/messenger-calls/offers/abc/end", nullptr},
      {"GET", "/api/messenger-calls/offers/abc/end", kPathRefused},
      {"post", "/api/messenger-calls/offers", kMethodRefused},
      {"POST", "/api/messenger-calls/offers/abc/end/x", kPathRefused},
      {"POST", "/api/messenger-calls/offers/ab/end", kOfferRefused},
      {"POST", "/api/messenger-calls/offers/a.c/end", kOfferRefused},
      {"POST", "/api/messenger-calls/offers/a.c/end/x/y", kOfferRefused},
      {"GET", "/api/messenger-calls/offers/" + std::string(256, 'a'), nullptr},
      {"GET", "/api/messenger-calls/offers/" + std::string(257, 'a'), kOfferRefused},
      {"POST", "api/messenger-calls/offers", kPathRefused},
      {"POST", "/api/messenger-calls/offers?x=1", kPathRefused},
      {"POST", "/api/messenger-calls/offers#x", kPathRefused},
      {"POST", "/api//messenger-calls/offers", kPathRefused},
      {"POST", "/api/messenger-calls\\offers", kPathRefused},
      {"GET", "/api/messenger-calls/offers/a..b", kPathRefused},
      {"POST", "/api/Messenger-calls/offers", kPathRefused},
  };
  for (const auto& c : cases) {
    auto checked = validate_delegated_call_path(c.method, c.path);
    if (!c.error) {
      EXPECT_TRUE(checked.ok()) << c.method << " " << c.path << ": " << checked.error();
    } else {
      // ASSERT, because the next line reads error(), which only a refused result has.
      ASSERT_FALSE(checked.ok()) << c.method << " " << c.path;
      EXPECT_EQ(checked.error(), c.error) << c.method << " " << c.path;
    }
  }
}

TEST(DelegatedRoutes, ProducerIdIsThreeTo128UrlSafeBytes) {
  EXPECT_TRUE(validate_producer_id(std::string(128, 'p')).ok());
  EXPECT_TRUE(validate_producer_id("a_-").ok());
  // The first two lie one byte outside the range, at 2 and 129. The third has a fitting length, so
  // it can only fail for its non-ASCII letter.
  for (const std::string& bad : {std::string("ab"), std::string(129, 'p'), std::string("prödu")})
    EXPECT_FALSE(validate_producer_id(bad).ok()) << bad;
}

class DelegatedCall : public SessionTest {
 public:
  DelegatedCallApiRequest request(std::string method, std::string path,
                                  std::optional<Json> body = std::nullopt) {
    return {"prod-1", std::move(method), std::move(path), std::move(body)};
  }
};

TEST_F(DelegatedCall, TokenIsRenewedOnceAfterARejectionThenTheCallIsSent) {
  put_in_slot(pair("access-1", std::chrono::seconds(600)));
  store_refresh_token("refresh-1");
  int token_requests = 0;
  // Rejects just the token put in the slot, so the second request gets a grant only if it carries
  // the bearer from the refresh reply. The needed scope is the second entry of a space-separated
  // list, which a comparison with the whole string would miss.
  fixture.route("POST", kTokenPath, [&token_requests](const auto& seen) {
    ++token_requests;
    if (seen.header("Authorization") == "Bearer access-1") return FixtureResponse::json(401, "{}");
    return FixtureResponse::json(
        200,
        R"({"producerId":"prod-1","scope":"calls.read messenger.delegate","accessToken":"dt"})");
  });
  fixture.route("POST", "/api/mobile/auth/refresh", FixtureResponse::json(200, kTokenReply));
  fixture.route("POST", "/api/messenger-calls/offers/", FixtureResponse{201, {}, "", false});

  // The padded method has to be trimmed before it is checked and sent. A JSON null body is sent as
  // no body at all, and the empty 201 reply comes back as an empty object.
  auto sent = run(tavelo_delegated_call_request(
      state, request(" POST\t", "/api/messenger-calls/offers/", Json(nullptr))));
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(*sent, Json::object());
  EXPECT_EQ(token_requests, 2);
  const auto call = fixture.requests().back();
  EXPECT_EQ(call.header("Authorization"), "Bearer dt");
  EXPECT_EQ(call.header("X-Messenger-Delegate"), "true");
  EXPECT_EQ(call.header("x-fenro-messenger-contract-version"), "4");
  EXPECT_FALSE(call.header("x-fenro-app-id"));
  EXPECT_EQ(call.body, "");
}

TEST_F(DelegatedCall, IncompleteGrantsAndACallRejectionAreErrors) {
  put_in_slot(pair("access-1", std::chrono::seconds(600)));
  // One gap per reply: a scope that merely begins with the needed one, so a substring match would
  // wrongly accept it, then no producer id, then an empty token. No route for the call is set yet,
  // so the error has to come from the grant.
  const char* incomplete[] = {
      R"({"producerId":"prod-1","scope":"messenger.delegate.extra","accessToken":"dt"})",
      R"({"scope":"messenger.delegate","accessToken":"dt"})",
      R"({"producerId":"prod-1","scope":"messenger.delegate","accessToken":""})",
  };
  for (const char* reply : incomplete) {
    fixture.route("POST", kTokenPath, FixtureResponse::json(200, reply));
    auto sent = run(
        tavelo_delegated_call_request(state, request("GET", "/api/messenger-calls/offers/abc")));
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "Der Producer-Delegationszugang ist unvollständig.") << reply;
  }
  // Registering a method and path again replaces the earlier reply. From here the grant is
  // complete, and it is the call itself that gets the 401.
  fixture.route(
      "POST", kTokenPath,
      FixtureResponse::json(
          200, R"({"producerId":"prod-1","scope":"messenger.delegate","accessToken":"dt"})"));
  fixture.route("GET", "/api/messenger-calls/offers/abc", FixtureResponse::json(401, "{}"));
  auto rejected = run(tavelo_delegated_call_request(
      state, request("GET", "/api/messenger-calls/offers/abc", Json{{"x", 1}})));
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error(), "Die Tavelo-Sitzung ist abgelaufen.");
  EXPECT_EQ(fixture.requests().back().body, R"({"x":1})");  // a GET sends its body too
  EXPECT_EQ(slot()->access_token, "access-1");              // the session is untouched
}

}  // namespace
}  // namespace tavelo::auth

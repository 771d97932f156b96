/*
 * Checks the browser sign-in, from its PKCE, URL and callback helpers up to whole attempts. The
 * tests play the browser: start_login launches auth_login, wait_for_authorize_url picks up the URL
 * handed to the fake app, and raw_request answers on the loopback port named in its redirect_uri,
 * using its state. The code is then exchanged at the HTTPS fixture, and the tokens go to the slot
 * and the keychain. That order matters: the port and state are known only from the URL, and
 * waiting for the login before answering would last until its time limit.
 */
#include "auth/sign_in.h"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <future>

#include "auth/authorize_url.h"
#include "auth/keyring.h"
#include "auth/loopback_callback.h"
#include "auth/pkce.h"
#include "service_paths.h"
#include "sign_in_fixture.h"

namespace tavelo::auth {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::kTokenReply;
using testing::SignInTest;

constexpr const char* kExchangePath = "/api/mobile/auth/desktop/token";
using testing::kDelegationsPath;

TEST(Pkce, ChallengeIsTheUnpaddedBase64UrlOfTheVerifiersSha256) {
  // The worked example of the PKCE standard.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // 48 bytes divide by three and fill 64 characters; the SHA-256 digest has 32 bytes, so the
  // challenge has 43 whatever the verifier's length.
  const std::string verifier = random_url_safe(48);
  EXPECT_EQ(verifier.size(), 64u);
  EXPECT_EQ(code_challenge(verifier).size(), 43u);
}

TEST(AuthorizeUrl, CarriesExactlyTheSixParametersFormEncodedInOrder) {
  // The state holds a plus and a space on purpose: they must become %2B and +, or the plus would
  // be read back as a space.
  const AuthorizeRequest request{"http://127.0.0.1:5000/oauth/callback", "st+a te", "chal", "inst"};
  auto built = build_authorize_url("https://tavelo.app", request);
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(*built,
            "https://tavelo.app/oauth/authorize?client_id=tavelo-desktop&redirect_uri=http%3A%2F%"
            "2F127.0.0.1%3A5000%2Foauth%2Fcallback&state=st%2Ba+te&code_challenge=chal&code_"
            "challenge_method=S256&installation_id=inst");
  // The IPv6 bracket is never closed, so the base cannot be parsed and the result is an error.
  EXPECT_FALSE(build_authorize_url("https://[::1", request).ok());
}

TEST(LoopbackReply, IsTheFixedConfirmationPage) {
  // The length counts bytes and appears again in the Content-Length header below, so a change to
  // the page has to change both.
  EXPECT_EQ(kSignedInPage.size(), 369u);
  const std::string reply = signed_in_response();
  EXPECT_TRUE(reply.starts_with(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 369\r\n"
      "Cache-Control: no-store\r\nConnection: close\r\n\r\n<!doctype html><html lang=\"de\">"));
  EXPECT_TRUE(reply.ends_with("</main></body></html>"));
}

// The state is judged before anything else. A request without ours is stray even when it reports
// an error, so another local page can neither finish the sign-in nor cancel it.
TEST(LoopbackRequest, OnlyACallbackWithOurStateDecides) {
  struct Case {
    std::string bytes;
    std::string expect;  // "stray", "refused" or "code:<value>"
  };
  // Names and values are form-decoded, so S+x is "S x" and not our state. The first of repeated
  // parameters wins, and an empty code still counts as a code. The path must match exactly,
  // without a trailing slash, and the request must begin on the first line. A byte that is not
  // valid UTF-8 makes the request stray.
  const std::vector<Case> cases = {
      {"GET /oauth/callback?code=abc&state=S HTTP/1.1\r\nHost: x\r\n", "code:abc"},
      {"GET /oauth/callback?state=S&code=a%2Fb+c HTTP/1.1\r\n", "code:a/b c"},
      {"GET /oauth/callback?code=one&code=two&state=S&state=X HTTP/1.1\r\n", "code:one"},
      {"GET /oauth/callback?code=&state=S HTTP/1.1\r\n", "code:"},
      {"  GET   /oauth/callback?code=c&state=S", "code:c"},  // no line end: the whole text
      {"GET /oauth/callback?state=S+x&code=c HTTP/1.1\r\n", "stray"},
      {"GET /oauth/callback?error=access_denied&state=S HTTP/1.1\r\n", "refused"},
      {"GET /oauth/callback?error=access_denied&state=Z HTTP/1.1\r\n", "stray"},
      {"GET /oauth/callback?code=c&state=T HTTP/1.1\r\n", "stray"},
      {"GET /oauth/callback?code=c HTTP/1.1\r\n", "stray"},
      {"GET /favicon.ico HTTP/1.1\r\n", "stray"},
      {"GET /oauth/callback/?code=c&state=S HTTP/1.1\r\n", "stray"},
      {"", "stray"},
      {"\r\nGET /oauth/callback?code=c&state=S HTTP/1.1\r\n", "stray"},
      {"GET\r\n", "stray"},
      {"GET /oauth/callback?code=\xff&state=S HTTP/1.1\r\n", "stray"},
  };
  for (const auto& c : cases) {
    const auto verdict = judge_callback_request(c.bytes, "S");
    // Stays "stray" unless the verdict holds one of the two deciding alternatives.
    std::string got = "stray";
    if (auto* code = std::get_if<CallbackCode>(&verdict)) got = "code:" + code->code;
    if (auto* refused = std::get_if<CallbackRefused>(&verdict)) {
      EXPECT_EQ(refused->message, "Die Anmeldung wurde nicht bestätigt.");
      got = "refused";
    }
    EXPECT_EQ(got, c.expect) << c.bytes;
  }
}

class SignIn : public SignInTest {
 public:
  // The default limit makes a sign-in that never gets its redirect end with an error instead of
  // blocking the test in get().
  std::future<std::optional<Result<AuthSnapshot>>> start_login(
      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return start(auth_login(app, state, scope(), limit));
  }
};

TEST_F(SignIn, StrayConnectionsDoNotEndTheWaitAndTheCodeIsExchanged) {
  // A previous session whose workspace lease and automation grant must not survive.
  put_in_slot(pair("old-access", std::chrono::seconds(600)));
  store_refresh_token("old-refresh");
  // The sender moves into the grant; the receiver stays here to show later that dropping the grant
  // signalled its shutdown.
  auto [shutdown_sender, shutdown_receiver] = async::make_watch(false);
  hold_grant_lease_and_selection(std::move(shutdown_sender));
  fixture.route("POST", kExchangePath, FixtureResponse::json(200, kTokenReply));
  fixture.route("GET", kDelegationsPath,
                FixtureResponse::json(200, R"({"delegations":[{"producerId":"p1"}]})"));

  auto login = start_login();
  const std::string authorize = wait_for_authorize_url();
  const std::string redirect = query_value(authorize, "redirect_uri");
  const std::string state_value = query_value(authorize, "state");
  const auto port = port_of(redirect);
  EXPECT_EQ(redirect, "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback");
  // 43 characters are what 32 random bytes give in unpadded Base64url.
  EXPECT_EQ(state_value.size(), 43u);

  // A pre-connect that stays idle, a site icon, an empty connection and a forged state.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket idle(io);
  // Stays open until the test ends, so the server must serve the other connections beside it and
  // not wait for this one to speak.
  idle.connect({boost::asio::ip::address_v4::loopback(), port});
  // raw_request returns once the server closes, so an empty string means closed without a reply,
  // and the sign-in goes on waiting.
  EXPECT_EQ(raw_request(port, {"GET /favicon.ico HTTP/1.1\r\n\r\n"}), "");
  EXPECT_EQ(raw_request(port, {}, true), "");
  EXPECT_EQ(raw_request(port, {"GET /oauth/callback?code=evil&state=guess HTTP/1.1\r\n\r\n"}), "");
  // The real redirect, arriving in pieces that split the request target.
  const std::string page =
      raw_request(port, {"GET /oauth/callback?code=the%20code&st",
                         "ate=" + state_value + " HTTP/1.1\r\n", "Host: 127.0.0.1\r\n\r\n"});
  EXPECT_EQ(page, signed_in_response());

  auto result = *login.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(
      to_json(*result).dump(),
      R"({"authenticated":true,"session":{"user":"u1"},"delegations":[{"producerId":"p1"}]})");

  // The exchange must come first, as the delegations request needs the access token it returns.
  const auto exchange = fixture.requests().front();
  ASSERT_EQ(exchange.path, kExchangePath);
  const Json sent = Json::parse(exchange.body);
  EXPECT_EQ(sent["authorizationCode"], "the code");
  EXPECT_EQ(sent["redirectUri"], redirect);
  // Hashing the verifier sent here must give the challenge sent with the authorize URL, which ties
  // the exchange to this attempt.
  EXPECT_EQ(code_challenge(sent["codeVerifier"].get<std::string>()),
            query_value(authorize, "code_challenge"));
  EXPECT_EQ(sent["deviceId"], query_value(authorize, "installation_id"));
  // Only some fields are compared above, so the count catches one that is added or lost.
  EXPECT_EQ(sent.size(), 15u);
  EXPECT_FALSE(exchange.header("Authorization"));

  EXPECT_EQ(stored_refresh_token(), "refresh-2");
  EXPECT_EQ(slot()->access_token, "access-2");
  // The old grant's watcher sees true, and below the grant, the leases and the selection are gone:
  // nothing of the previous session carries over to the new one.
  EXPECT_TRUE(shutdown_receiver.borrow());
  run([](SignIn* self) -> async::Task<void> {
    EXPECT_FALSE(*(co_await self->automation.grant.lock()));
    EXPECT_TRUE((co_await self->workspaces.leases->lock())->empty());
    EXPECT_FALSE(*(co_await self->workspaces.selected_workspace->lock()));
    EXPECT_FALSE((co_await self->state.auth_state->lock())->login_in_progress);
  }(this));
  // The listener is gone with the attempt.
  boost::asio::ip::tcp::socket late(io);
  boost::system::error_code refused;
  // The overload with an error code reports the refused connection instead of throwing.
  late.connect({boost::asio::ip::address_v4::loopback(), port}, refused);
  EXPECT_TRUE(refused);
}

TEST_F(SignInTest, IdleConnectionsGiveTheirSlotsBackAtTheReadDeadline) {
  namespace net = boost::asio;
  net::ip::tcp::acceptor listener(runtime.executor(), {net::ip::address_v4::loopback(), 0});
  // Port 0 let the system choose, so the real port must be read before the listener is moved away.
  const auto port = listener.local_endpoint().port();
  auto waiting = start(receive_callback(std::move(listener), "S", std::chrono::milliseconds(300)));

  // Sixteen idle connections take every slot: a seventeenth is closed at once.
  net::io_context io;
  std::vector<net::ip::tcp::socket> idle;
  for (int i = 0; i < 16; ++i) {
    idle.emplace_back(io).connect({net::ip::address_v4::loopback(), port});
  }
  // Long enough for the server to accept all sixteen, yet well short of the 300 ms after which
  // they would lose their slots.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A request that would succeed gets nothing while the slots are full, and the wait goes on.
  EXPECT_EQ(raw_request(port, {"GET /oauth/callback?code=c&state=S HTTP/1.1\r\n\r\n"}), "");
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  // Past the deadline the server has closed them, and the redirect gets through.
  for (auto& socket : idle) {
    std::array<char, 1> byte{};
    boost::system::error_code closed;
    // Blocks until the server closes; end of file shows an orderly close, not a reset.
    socket.read_some(net::buffer(byte), closed);
    EXPECT_EQ(closed, net::error::eof);
  }
  // The slots come free as the closed connections end, a moment after the peer sees the close.
  std::string page;
  // A try that still finds the slots full returns an empty page and is repeated, for about two
  // seconds at most. The first page ends the loop, because that request has also ended the wait.
  for (int attempt = 0; attempt < 100 && page.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    page = raw_request(port, {"GET /oauth/callback?code=c&state=S HTTP/1.1\r\n\r\n"});
  }
  EXPECT_EQ(page, signed_in_response());
  auto code = *waiting.get();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, "c");
}

TEST_F(SignIn, ABrowserThatCannotBeOpenedEndsTheSignInAtOnce) {
  app.open_error = "no URL opener is installed (xdg-open was not found)";
  // With a limit of 1800 s, a result within ten seconds can only come from the failed opening, not
  // from the time limit.
  auto login = start_login(std::chrono::seconds(1800));
  ASSERT_EQ(login.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto result = *login.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "Der Standardbrowser konnte nicht geöffnet werden: no URL opener is installed "
            "(xdg-open was not found)");
  // The fake app records the URL even when opening fails, which gives the port to check that the
  // listener is closed.
  const auto port = port_of(query_value(app.opened_urls_snapshot().back(), "redirect_uri"));
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket late(io);
  boost::system::error_code refused;
  late.connect({boost::asio::ip::address_v4::loopback(), port}, refused);
  EXPECT_TRUE(refused);
}

TEST_F(SignIn, ASecondSignInIsRefusedAndTheTimeLimitEndsTheFirst) {
  auto first = start_login(std::chrono::milliseconds(600));
  // Waiting for the URL makes sure that the first attempt is under way before the second starts.
  const auto port = port_of(query_value(wait_for_authorize_url(), "redirect_uri"));
  auto second = start_login();
  auto refused = *second.get();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Eine Anmeldung läuft bereits.");

  auto timed_out = *first.get();
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error(), "Die Anmeldung wurde nicht rechtzeitig abgeschlossen.");
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket late(io);
  boost::system::error_code error;
  late.connect({boost::asio::ip::address_v4::loopback(), port}, error);
  EXPECT_TRUE(error);
  // Neither attempt had a code, so nothing may have reached the server.
  EXPECT_EQ(fixture.requests().size(), 0u);
  // The mark must be down again after the timeout, or every later sign-in would be refused as
  // already running.
  EXPECT_FALSE(run([](SignIn* self) -> async::Task<bool> {
    co_return (co_await self->state.auth_state->lock())->login_in_progress;
  }(this)));
}

TEST_F(SignIn, ASignInEndedByAnExceptionDoesNotRefuseTheNext) {
  app.open_throws = true;
  auto thrown = start_login();
  // The exception thrown in the coroutine travels through the future and is thrown again by get().
  EXPECT_THROW(thrown.get(), std::runtime_error);

  app.open_throws = false;
  app.open_error = "no URL opener is installed";
  // This attempt gets as far as the opener and fails with the opener's text. A mark left behind by
  // the exception would have given the message about a sign-in already running.
  auto next = *start_login().get();
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error(),
            "Der Standardbrowser konnte nicht geöffnet werden: no URL opener is installed");
}

TEST_F(SignIn, RefusalOnTheSiteAndAnIncompleteExchangeReplyStoreNothing) {
  {
    auto login = start_login();
    const std::string authorize = wait_for_authorize_url();
    const auto port = port_of(query_value(authorize, "redirect_uri"));
    const std::string target =
        "/oauth/callback?error=access_denied&state=" + query_value(authorize, "state");
    // A refusal ends the sign-in, but the confirmation page is not sent for it.
    EXPECT_EQ(raw_request(port, {"GET " + target + " HTTP/1.1\r\n\r\n"}), "");
    auto result = *login.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Die Anmeldung wurde nicht bestätigt.");
  }
  // The reply has no session field, so it is refused as a whole and neither token may be stored.
  fixture.route("POST", kExchangePath,
                FixtureResponse::json(
                    200, R"({"accessToken":"a","refreshToken":"r","expiresInSeconds":3600})"));
  // Otherwise wait_for_authorize_url would return the first attempt's URL at once, with a closed
  // port and an old state. The first login has ended, so nothing else is using the list.
  app.opened_urls.clear();
  auto login = start_login();
  const std::string authorize = wait_for_authorize_url();
  const auto port = port_of(query_value(authorize, "redirect_uri"));
  const std::string target = "/oauth/callback?code=c&state=" + query_value(authorize, "state");
  // The browser still gets its page: the failure that follows reaches only the front end.
  EXPECT_EQ(raw_request(port, {"GET " + target + " HTTP/1.1\r\n\r\n"}), signed_in_response());
  auto result = *login.get();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Die Desktop-Sitzung ist unvollständig: "))
      << result.error();
  EXPECT_FALSE(stored_refresh_token());
  EXPECT_FALSE(slot());
}

TEST_F(SignIn, DelegationsAreBestEffortButARepeatedRejectionFails) {
  put_in_slot(pair("access-1", std::chrono::seconds(600)));
  fixture.route("GET", kDelegationsPath, FixtureResponse::json(500, "{}"));
  // A 500 for the delegations still gives a snapshot, with an empty list, so a failing side
  // service does not block the session.
  auto tolerated = run(snapshot(state, *slot()));
  ASSERT_TRUE(tolerated.ok());
  EXPECT_EQ(tolerated->delegations, Json::array());

  store_refresh_token("refresh-1");
  fixture.route("GET", kDelegationsPath, FixtureResponse::json(401, "{}"));
  fixture.route("POST", "/api/mobile/auth/refresh", FixtureResponse::json(200, kTokenReply));
  auto rejected = run(snapshot(state, *slot()));
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error(), "Die Tavelo-Sitzung ist abgelaufen.");
  // One request from the tolerated 500, one with access-1, and one more with access-2 after the
  // refresh. The second 401 ends it, so there is no endless loop of refreshing and retrying.
  EXPECT_EQ(fixture.count("GET", kDelegationsPath), 3u);
  EXPECT_FALSE(slot());  // the refreshed but rejected token is dropped too
}

}  // namespace
}  // namespace tavelo::auth

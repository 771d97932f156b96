/*
 * Tests device linking from the start request to the stored tokens, with the local fixture playing
 * the documents service. A start saves a pending link and opens the verification page in the
 * browser. Polls then send that link until the service hands out tokens, which are stored while
 * the link is cleared, or until an error ends it. The last test runs a token refresh and a poll at
 * the same time to pin down the order in which they may write.
 */
#include "documents/documents_linking.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "documents_fixture.h"

namespace tavelo::documents {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::ConnectorTest;
using testing::kAuth;
using testing::kTokens;

const std::string kVerify = "https://documents.fenro.cloud" + kAuth + "/device/verify";

// Builds a complete start answer for a test to change. Keys in extra replace the defaults, since
// update overwrites existing keys. The spaces around the URL mean that a start using the default
// succeeds only if the URL is trimmed.
Json start_reply(std::string device_code, Json extra = Json::object()) {
  Json reply = {{"deviceCode", device_code},
                {"userCode", "ABCD-EFGH"},
                {"verificationUriComplete", " " + kVerify + "?code=ABCD "}};
  reply.update(extra);
  return reply;
}

class Linking : public ConnectorTest {
 protected:
  // Routing the same path again replaces the earlier answer, which lets one test run several
  // starts with different replies.
  void answer_start(Json reply) {
    fixture.route("POST", kAuth + "/device/start", FixtureResponse::json(200, reply.dump()));
  }
  Result<Json> start() { return run(documents_link_start(state, app)); }
  Result<Json> poll() { return run(documents_link_poll(state)); }

  tavelo::testing::FakeApp app;
};

TEST(VerificationUrl, OnlyTheServicesVerifyPageIsTrusted) {
  const DocumentsSettings settings;
  const std::string path = kAuth + "/device/verify";
  // An upper-case host and an explicit port 443 still name the same origin, so they pass. Any
  // other scheme, host, port or path fails, as does user info, and even one extra slash at the end
  // counts as another path. The host that merely begins with the right name shows why a prefix
  // comparison would not be enough.
  const std::pair<std::string, bool> cases[] = {
      {kVerify + "?code=A#x", true},
      {"https://DOCUMENTS.fenro.cloud:443" + path + "?code=A", true},
      {"http://documents.fenro.cloud" + path, false},
      {"https://evil.example" + path, false},
      {"https://documents.fenro.cloud.evil.example" + path, false},
      {"https://documents.fenro.cloud:8443" + path, false},
      {"https://user@documents.fenro.cloud" + path, false},
      {"https://u:p@documents.fenro.cloud" + path, false},
      {kVerify + "/", false},
      {"https://documents.fenro.cloud" + kAuth + "/refresh", false},
  };
  for (const auto& [text, trusted] : cases) {
    auto checked = validate_verification_url(text, settings);
    EXPECT_EQ(checked.ok(), trusted) << text;
    if (!checked) {
      EXPECT_EQ(checked.error(), "Documents-Bestätigungsadresse ist nicht vertrauenswürdig.");
    }
  }
  // Text that does not parse as a URL gets its own message, distinct from a valid URL that points
  // elsewhere.
  EXPECT_EQ(validate_verification_url("not a url", settings).error(),
            "Documents-Bestätigungsadresse ist ungültig.");
}

TEST_F(Linking, StartStoresTheLinkOpensTheCheckedUrlAndAnswersTheCodes) {
  // The upper-case host and the written-out port make this differ from its normalized form, so the
  // test can tell which of the two was used where.
  const std::string raw = "https://DOCUMENTS.fenro.cloud:443" + kAuth + "/device/verify?code=ABCD";
  answer_start(start_reply("dev-1", {{"expiresAtUtc", "2030-01-01T00:00:00Z"},
                                     {"intervalSeconds", 7},
                                     {"verificationUriComplete", "  " + raw + "\n"}}));
  auto started = start();
  ASSERT_TRUE(started.ok()) << started.error();
  // The caller gets the service's spelling with only the outer whitespace removed. Comparing the
  // whole object also shows that the device code is not passed on.
  EXPECT_EQ(*started, Json::parse(R"({"expiresAtUtc":"2030-01-01T00:00:00Z","intervalSeconds":7,
      "pending":true,"userCode":"ABCD-EFGH","verificationUriComplete":")" +
                                  raw + R"("})"));
  // The browser gets the form that was checked, not the service's spelling of it.
  ASSERT_EQ(app.opened_urls.size(), 1u);
  EXPECT_EQ(app.opened_urls[0], kVerify + "?code=ABCD");
  const Json sent = Json::parse(calls_to(kAuth + "/device/start")[0].body);
  EXPECT_EQ(sent["clientId"], "tavelo-desktop");
  const auto link = snapshot().pending_link;
  ASSERT_TRUE(link);
  EXPECT_EQ(link->device_code, "dev-1");
  EXPECT_NE(link->request_id, sent["requestId"]);  // a second, fresh id for the polls
}

TEST_F(Linking, ThePollIntervalIsFiveUnlessANonNegativeInteger) {
  // Zero is a valid interval and must not be mistaken for a missing one. A fraction such as 2.5 is
  // not rounded, and the string "7" is not converted; both give 5.
  const std::pair<Json, Json> cases[] = {
      {Json::object(), 5},
      {{{"intervalSeconds", -1}}, 5},
      {{{"intervalSeconds", 2.5}}, 5},
      {{{"intervalSeconds", "7"}}, 5},
      {{{"intervalSeconds", nullptr}}, 5},
      {{{"intervalSeconds", 0}}, 0},
      {{{"intervalSeconds", 9}}, 9},
  };
  for (const auto& [extra, interval] : cases) {
    answer_start(start_reply("dev", extra));
    auto started = start();
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ((*started)["intervalSeconds"], interval) << extra.dump();
    EXPECT_TRUE((*started)["expiresAtUtc"].is_null());
  }
}

TEST_F(Linking, ABadStartAnswerStoresNothingAndOpensNothing) {
  answer_start(start_reply("dev", {{"verificationUriComplete", "https://evil.example/x"}}));
  EXPECT_EQ(start().error(), "Documents-Bestätigungsadresse ist nicht vertrauenswürdig.");
  Json no_code = start_reply("dev");
  no_code.erase("deviceCode");
  answer_start(no_code);
  EXPECT_EQ(start().error(), "Documents-Antwort enthält kein deviceCode.");
  // Checked after both failures, so neither the rejected URL nor the missing device code may have
  // left a link behind.
  EXPECT_FALSE(snapshot().pending_link);
  EXPECT_TRUE(app.opened_urls.empty());
}

TEST_F(Linking, AnUnopenableBrowserOrMissingUserCodeStillKeepsTheLink) {
  // The link is stored before the browser is opened, so a failed opening does not lose what a
  // later poll needs.
  app.open_error = "no browser";
  answer_start(start_reply("dev"));
  EXPECT_EQ(start().error(), "Fenro Documents konnte nicht im Browser geöffnet werden: no browser");
  EXPECT_TRUE(snapshot().pending_link);
  app.open_error.reset();
  Json no_user_code = start_reply("dev");
  no_user_code.erase("userCode");
  answer_start(no_user_code);
  EXPECT_EQ(start().error(), "Documents-Antwort enthält kein userCode.");
  // A link was already stored by the first start, so this also shows that the later failure does
  // not clear it.
  EXPECT_TRUE(snapshot().pending_link);
}

TEST_F(Linking, APollWithoutAStartSendsNothing) {
  EXPECT_EQ(poll().error(), "Keine offene Fenro-Documents-Verknüpfung vorhanden.");
  EXPECT_TRUE(fixture.requests().empty());
}

TEST_F(Linking, PollsSendTheLatestLinkAndKeepItWhilePending) {
  answer_start(start_reply("dev-1"));
  ASSERT_TRUE(start().ok());
  // A second start replaces the pending link, so the polls must carry dev-2 and the request id
  // saved along with it.
  answer_start(start_reply("dev-2"));
  ASSERT_TRUE(start().ok());
  const auto link = *snapshot().pending_link;
  // Status 400 alone does not end the link. This errorCode marks the answer as pending, whereas
  // expired_token with the same status is final.
  fixture.route(
      "POST", kAuth + "/device/token",
      FixtureResponse::json(400, R"({"errorCode":"tavelo_documents_authorization_pending"})"));
  EXPECT_EQ(*poll(), Json::parse(R"({"pending":true})"));
  EXPECT_EQ(*poll(), Json::parse(R"({"pending":true})"));
  const auto polls = calls_to(kAuth + "/device/token");
  ASSERT_EQ(polls.size(), 2u);
  // Both polls repeat the same request id, and the exact comparison rules out additional fields.
  for (const auto& sent : polls) {
    EXPECT_EQ(Json::parse(sent.body), (Json{{"clientId", "tavelo-desktop"},
                                            {"deviceCode", "dev-2"},
                                            {"requestId", link.request_id}}));
  }

  fixture.route("POST", kAuth + "/device/token", FixtureResponse::json(200, kTokens));
  EXPECT_EQ(*poll(), Json::parse(R"({"linked":true})"));
  EXPECT_EQ(stored_refresh_token(), "refresh-2");
  EXPECT_FALSE(snapshot().pending_link);
}

TEST_F(Linking, AnyOtherPollErrorForgetsTheLink) {
  set_pending_link(PendingLink{"dev", "rid"});
  fixture.route(
      "POST", kAuth + "/device/token",
      FixtureResponse::json(400, R"({"errorCode":"expired_token","detail":"Abgelaufen."})"));
  EXPECT_EQ(poll().error(), "Abgelaufen.");
  // This message comes from the missing link and not from the service's detail, which shows that
  // the first error cleared it.
  EXPECT_EQ(poll().error(), "Keine offene Fenro-Documents-Verknüpfung vorhanden.");
}

TEST_F(Linking, AStaleRefreshCannotUndoALinkStoredWhileItRan) {
  store_refresh_token("old-refresh");
  set_pending_link(PendingLink{"dev", "rid"});
  std::promise<void> release;
  // A shared_future can be copied, so the route handler that captures it can be copied as well.
  auto released = release.get_future().share();
  fixture.route("POST", kAuth + "/refresh", [released](const FixtureRequest&) {
    released.wait();
    return FixtureResponse::json(403, R"({"detail":"Widerrufen."})");
  });
  fixture.route(
      "POST", kAuth + "/device/token",
      FixtureResponse::json(200, R"({"token":"new-access","refreshToken":"new-refresh"})"));
  // Runs on its own thread because run blocks its caller until the task has finished, and this
  // task is held up by the handler until release is set.
  auto refresh = std::async(std::launch::async, [&] { return run(refresh_access_token(state)); });
  // The poll starts only once the server holds the refresh request, so the refresh is certain to
  // have come first.
  while (calls_to(kAuth + "/refresh").empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The wait below also stops if the poll finishes without queueing, so a lost lock shows up as a
  // failed expectation and not as a hang. Its wait_for doubles as the 5 ms pause between checks.
  auto polled = std::async(std::launch::async, [&] { return poll(); });
  // The poll has its tokens and waits for the refresh to finish before storing them.
  while ((calls_to(kAuth + "/device/token").empty() || state.refresh_lock->queued() == 0) &&
         polled.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
  }
  release.set_value();
  // The refresh ends with its 403 before the queued poll stores anything, so the new tokens are
  // written last and remain. In the opposite order, handling the rejected old token could wipe out
  // the new link.
  EXPECT_EQ(refresh.get().error(), "Widerrufen.");
  EXPECT_EQ(*polled.get(), Json::parse(R"({"linked":true})"));
  EXPECT_EQ(stored_refresh_token(), "new-refresh");
  ASSERT_TRUE(snapshot().access_token);
  EXPECT_EQ(snapshot().access_token->access_token, "new-access");
}

}  // namespace
}  // namespace tavelo::documents

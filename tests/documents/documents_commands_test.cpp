/*
 * Runs the document commands from the call to the answer: status, unlink, request and opening a
 * download. Most tests put a session into the keychain and memory, give the fixture server its
 * answers and then check the result, the requests sent and what is left of the session. Status,
 * unlink and request go over the network with the connector's tokens, while opening a download
 * only checks an address and hands it to the app. The last test sends commands through the
 * dispatcher, as JSON in and JSON out.
 */
#include "documents/documents_commands.h"

#include <gtest/gtest.h>

#include <future>

#include "documents_fixture.h"
#include "lib/dispatcher.h"

namespace tavelo::documents {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::ConnectorTest;
using testing::kAuth;
using testing::kDocs;
using testing::kTokens;

class Commands : public ConnectorTest {
 protected:
  Commands() { fixture.route("POST", kAuth + "/refresh", FixtureResponse::json(200, kTokens)); }
  Result<Json> status() { return run(documents_status(state)); }
  Result<Json> unlink() { return run(documents_unlink(state)); }
  Result<Json> request(std::string method, std::string path, std::optional<Json> body = {}) {
    return run(documents_request(state, std::move(method), std::move(path), std::move(body)));
  }
  // Stores a complete session, so access-1 is in memory and the next command needs no refresh
  // first. A failed ASSERT only leaves this helper, not the test that called it.
  void link() {
    store_refresh_token("refresh-1");
    ASSERT_TRUE(
        run(store_session(state, Json::parse(R"({"token":"access-1","refreshToken":"refresh-1"})")))
            .ok());
  }
};

const Json kNotLinked = Json::parse(R"({"linked":false})");

// A missing token is a normal answer, not an error, and it is known from the keychain alone.
TEST_F(Commands, StatusWithoutAStoredTokenIsNotLinkedWithoutARequest) {
  EXPECT_EQ(*status(), kNotLinked);
  EXPECT_TRUE(fixture.requests().empty());
}

TEST_F(Commands, StatusAnswersTheBootstrapWithTheConnectorToken) {
  link();
  fixture.route("GET", kDocs + "/bootstrap", FixtureResponse::json(200, R"({"root":"r"})"));
  EXPECT_EQ(*status(), Json::parse(R"({"bootstrap":{"root":"r"},"linked":true})"));
  EXPECT_EQ(calls_to(kDocs + "/bootstrap")[0].header("Authorization"), "Bearer access-1");
}

TEST_F(Commands, StatusClearsTheLinkOnlyWhenTheBootstrapIsRejected) {
  for (int status_code : {401, 403, 500}) {
    SCOPED_TRACE(status_code);
    // The session is stored again for each status because a rejected bootstrap deletes it. With
    // 401 and 403 the command still succeeds and answers that nothing is linked; with 500 it
    // passes on the error and keeps the token, as a server failure says nothing about the link.
    link();
    fixture.route("GET", kDocs + "/bootstrap",
                  FixtureResponse::json(status_code, R"({"detail":"Nein."})"));
    auto answered = status();
    if (status_code == 500) {
      EXPECT_EQ(answered.error(), "Nein.");
      EXPECT_TRUE(stored_refresh_token());
    } else {
      EXPECT_EQ(*answered, kNotLinked);
      EXPECT_FALSE(stored_refresh_token());
    }
  }
}

TEST_F(Commands, ARejectedRefreshEndsTheLinkAndTheNextStatusIsNotLinked) {
  // Only the refresh token exists, so status has to refresh before it can ask for the bootstrap.
  // The 403 surfaces once as an error and deletes the token; the second call then finds none.
  store_refresh_token("refresh-1");
  fixture.route("POST", kAuth + "/refresh",
                FixtureResponse::json(403, R"({"detail":"Gesperrt."})"));
  EXPECT_EQ(status().error(), "Gesperrt.");
  EXPECT_FALSE(stored_refresh_token());
  EXPECT_EQ(*status(), kNotLinked);
}

TEST_F(Commands, ADueTokenRefreshedByStatusDropsAPendingLink) {
  store_refresh_token("refresh-1");
  set_pending_link(PendingLink{"dev", "rid"});
  fixture.route("GET", kDocs + "/bootstrap", FixtureResponse::json(200, "{}"));
  ASSERT_TRUE(status().ok());
  EXPECT_FALSE(snapshot().pending_link);
}

TEST_F(Commands, UnlinkRevokesWhenLinkedAndClearsWhateverTheServiceSays) {
  EXPECT_EQ(*unlink(), kNotLinked);
  EXPECT_TRUE(fixture.requests().empty());

  link();
  // The revoke answer is a failure with a body that isn't even JSON. Unlinking must still clear
  // both places, otherwise a service outage would keep the user linked.
  fixture.route("POST", kAuth + "/revoke", FixtureResponse::json(500, "down"));
  EXPECT_EQ(*unlink(), kNotLinked);
  const auto revokes = calls_to(kAuth + "/revoke");
  ASSERT_EQ(revokes.size(), 1u);
  EXPECT_EQ(Json::parse(revokes[0].body)["refreshToken"], "refresh-1");
  EXPECT_FALSE(stored_refresh_token());
  EXPECT_FALSE(snapshot().access_token);

  // Only a keychain that can't be opened makes unlink fail, since then the entry can't be removed.
  keychain->open_error = "gone";
  EXPECT_EQ(unlink().error(), "Betriebssystem-Schlüsselbund ist nicht verfügbar: gone");
}

TEST_F(Commands, MethodAndPathAreCheckedBeforeAnyTokenIsFetched) {
  store_refresh_token("refresh-1");
  // The rows fix the order of the checks: a bad method on an auth route gets the path's text, so
  // the path comes first. Next comes the form of the method, then the list of permitted ones.
  // Lower-case "get" is well formed but not on that list, so methods are compared as written.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"GET", kAuth + "/refresh", "Nur Documents-Dateirouten sind erlaubt."},
      {"BAD METHOD", kAuth + "/refresh", "Nur Documents-Dateirouten sind erlaubt."},
      {"GET", kDocs + "/%2e%2e/x", "Der Documents-Connector-Pfad ist nicht erlaubt."},
      {"", kDocs, "Ungültige Documents-API-Methode."},
      {"GE T", kDocs, "Ungültige Documents-API-Methode."},
      {"PUT", kDocs, "Nur lesende und anlegende Documents-Aufrufe sind erlaubt."},
      {"DELETE", kDocs, "Nur lesende und anlegende Documents-Aufrufe sind erlaubt."},
      {"get", kDocs, "Nur lesende und anlegende Documents-Aufrufe sind erlaubt."},
  };
  for (const auto& [method, path, text] : cases) {
    EXPECT_EQ(request(method, path).error(), text) << method << " " << path;
  }
  // Not one keychain read: a refused call must not touch the tokens, let alone refresh them.
  EXPECT_EQ(keychain->reads, 0);
  EXPECT_TRUE(fixture.requests().empty());
}

TEST_F(Commands, ARequestRetriesOnceAfterA401WithTheRefreshedToken) {
  link();
  // The route accepts access-2 alone. The first try with access-1 gets a 401, the refresh brings
  // access-2, and the second try succeeds with the same body.
  fixture.route("POST", kDocs + "/files", [](const FixtureRequest& r) {
    return r.header("Authorization") == "Bearer access-2"
               ? FixtureResponse::json(200, "")
               : FixtureResponse::json(401, R"({"detail":"alt"})");
  });
  // The spaces around the method are trimmed before it is checked, and the empty answer comes back
  // as an empty object.
  EXPECT_EQ(*request(" POST ", kDocs + "/files", Json{{"name", "a"}}), Json::object());
  const auto sent = calls_to(kDocs + "/files");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, R"({"name":"a"})");
  EXPECT_EQ(fixture.count("POST", kAuth + "/refresh"), 1u);
}

TEST_F(Commands, ASecond401Or403IsTheAnswersMessageWithoutFurtherTries) {
  link();
  fixture.route("GET", kDocs + "/a",
                FixtureResponse::json(401, R"({"detail":"Wieder abgelehnt."})"));
  EXPECT_EQ(request("GET", kDocs + "/a").error(), "Wieder abgelehnt.");
  // One try, one refresh and one more try is the limit, even though the second answer is a 401
  // again.
  EXPECT_EQ(calls_to(kDocs + "/a").size(), 2u);
  fixture.route("GET", kDocs + "/b", FixtureResponse::json(403, R"({"detail":"Verboten."})"));
  EXPECT_EQ(request("GET", kDocs + "/b").error(), "Verboten.");
  // A 403 means the token was understood but the access refused, so a new token wouldn't help:
  // there is a single call, and the refresh count below stays at one from the first half.
  EXPECT_EQ(calls_to(kDocs + "/b").size(), 1u);
  EXPECT_EQ(fixture.count("POST", kAuth + "/refresh"), 1u);
  EXPECT_TRUE(stored_refresh_token());  // a refused request is not a refused link
}

TEST(OpenDownload, OnlyVaultDownloadsOpenInTheirNormalisedForm) {
  const DocumentsSettings settings;
  // Accepted are https addresses whose host is the bucket name followed by a storage host, with
  // the region after a dot, after a hyphen or left out. Letter case and an explicit port 443 make
  // no difference. Another scheme, bucket or port, a user name in the address, and a host that
  // merely starts like the right one are refused.
  const std::pair<std::string, bool> cases[] = {
      {"https://tavelo-document-vault.s3.eu-central-1.amazonaws.com/k?X-Amz-Signature=s", true},
      {"https://TAVELO-DOCUMENT-VAULT.S3-eu-west-1.AMAZONAWS.com/k", true},
      {"https://tavelo-document-vault.s3.amazonaws.com:443/k", true},
      {"http://tavelo-document-vault.s3.eu-central-1.amazonaws.com/k", false},
      {"https://other-bucket.s3.eu-central-1.amazonaws.com/k", false},
      {"https://tavelo-document-vault.s3.eu-central-1.amazonaws.com:8443/k", false},
      {"https://u:p@tavelo-document-vault.s3.eu-central-1.amazonaws.com/k", false},
      {"https://tavelo-document-vault.s3.evil.example/k", false},
      {"https://tavelo-document-vault.s3.eu-central-1.amazonaws.com.evil.example/k", false},
  };
  for (const auto& [text, trusted] : cases) {
    // A new app for each row, so the list of opened addresses starts empty and a refused row can
    // show that nothing was opened.
    tavelo::testing::FakeApp app;
    auto opened = documents_open_download(app, settings, text);
    EXPECT_EQ(opened.ok(), trusted) << text;
    if (!trusted) {
      EXPECT_EQ(opened.error(), "Documents-Dateiadresse ist nicht vertrauenswürdig.");
      EXPECT_TRUE(app.opened_urls.empty());
    }
  }
  tavelo::testing::FakeApp app;
  ASSERT_TRUE(
      documents_open_download(app, settings,
                              "https://TAVELO-DOCUMENT-VAULT.s3.eu-central-1.amazonaws.com:443/a b")
          .ok());
  // The app gets the normalised address, not the text passed in: the host in lower case, the
  // default port dropped and the space written as %20.
  EXPECT_EQ(app.opened_urls.at(0),
            "https://tavelo-document-vault.s3.eu-central-1.amazonaws.com/a%20b");
  // Text that can't be parsed as an address has its own message, apart from the one for an address
  // that parses but isn't permitted.
  EXPECT_EQ(documents_open_download(app, settings, "::").error(),
            "Documents-Dateiadresse ist ungültig.");
  app.open_error = "no browser";
  EXPECT_EQ(documents_open_download(app, settings,
                                    "https://tavelo-document-vault.s3.eu-central-1.amazonaws.com/k")
                .error(),
            "Das Dokument konnte nicht geöffnet werden: no browser");
}

TEST_F(Commands, TheCommandRowsReadTheirArgumentsAndAnswerThroughTheDispatcher) {
  tavelo::testing::FakeApp app;
  // Commands find their services through the app's states, so the fixture's are put there before
  // the dispatcher is used.
  app.states().documents.services = state.services;
  Dispatcher dispatcher(app.states(), runtime);
  const auto send = [&](std::string command, Json args) {
    // The reply callback shares ownership of the promise, so it stays valid for as long as the
    // callback may still run. The get at the end blocks until the reply has arrived.
    auto promise = std::make_shared<std::promise<IpcReply>>();
    IpcRequest ipc;
    ipc.command = std::move(command);
    ipc.payload = std::move(args);
    ipc.app = &app;
    ipc.reply = ReplyChannel([promise](IpcReply reply) { promise->set_value(std::move(reply)); });
    EXPECT_TRUE(dispatcher.dispatch_command(ipc));
    return promise->get_future().get();
  };
  auto status_reply = send("documents_status", Json::object());
  EXPECT_TRUE(status_reply.ok);
  EXPECT_EQ(Json::parse(status_reply.body), kNotLinked);
  auto bad = send("documents_request", Json{{"request", 5}});
  EXPECT_FALSE(bad.ok);
  // A request of the wrong type fails while the arguments are read, before any command code runs,
  // and the text names the type that was expected.
  EXPECT_NE(bad.body.find("struct DocumentsRequest"), std::string::npos) << bad.body;
  // The request may also come as an array in the order method, path, body. The refusal of PUT
  // shows that the values were read and reached the method check.
  auto refused = send("documents_request", Json{{"request", Json::array({"PUT", kDocs, nullptr})}});
  EXPECT_EQ(Json::parse(refused.body), "Nur lesende und anlegende Documents-Aufrufe sind erlaubt.");
  auto download = send("documents_open_download", Json{{"url", "https://evil.example/x"}});
  EXPECT_EQ(Json::parse(download.body), "Documents-Dateiadresse ist nicht vertrauenswürdig.");
}

}  // namespace
}  // namespace tavelo::documents

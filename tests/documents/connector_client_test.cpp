/*
 * Tests the client side of the documents connector, from path checks to parsed answers. The path
 * and response tests call plain functions without a network. The SendJson tests run the whole
 * chain against a local fixture server: send_json checks the path, sends the request and turns the
 * answer into either JSON or a DocumentsError. A path that fails its check must produce the error
 * before anything reaches the server.
 */
#include "documents/connector_client.h"

#include <gtest/gtest.h>

#include "documents/connector_paths.h"
#include "documents_fixture.h"
#include "support/path_spellings.h"

namespace tavelo::documents {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;
using testing::ConnectorTest;
using testing::kAuth;
using testing::kDocs;

TEST(ConnectorPaths, AcceptOnlyConnectorRoutesWithoutTraversal) {
  // The two roots differ: the documents root is a route itself, the auth root only with something
  // below it. A prefix counts only up to a segment border, so an "x" right after it is refused.
  // Two dots are refused even inside a name such as "a..b", and percent-encoded dots in either
  // letter case.
  const std::pair<std::string, bool> cases[] = {
      {kDocs, true},
      {kDocs + "/bootstrap?folder=a/b", true},
      {kAuth + "/refresh", true},
      {kAuth, false},
      {kAuth + "x/refresh", false},
      {kDocs + "x", false},
      {"/api/mobile/me", false},
      {kDocs + "/a/../b", false},
      {kDocs + "/a..b", false},
      {kDocs + "/%2e%2e/admin", false},
      {kDocs + "/%2E%2E/admin", false},
      {kDocs + "/x?u=https://evil", false},
      {kDocs + "/a\\b", false},
      {kDocs + "/a#b", false},
  };
  for (const auto& [path, allowed] : cases) {
    auto checked = validate_connector_path(path);
    EXPECT_EQ(checked.ok(), allowed) << path;
    if (!checked) {
      EXPECT_EQ(checked.error(), "Der Documents-Connector-Pfad ist nicht erlaubt.");
    }
  }
}

TEST(ConnectorPaths, NoSpellingThatAServerRoutesOutsideTheConnectorRoutesPasses) {
  // Both targets lie outside what the check allows, and each is written in many ways, starting
  // from a permitted documents path. The spelling's name is printed because the paths are hard to
  // tell apart in a failure.
  for (const std::string& target : {kAuth, std::string("/api/tavelo-documents-connector/admin")}) {
    for (const auto& spelling : tavelo::testing::spellings_of(target, kDocs + "/folders")) {
      EXPECT_FALSE(validate_connector_path(spelling.path).ok())
          << spelling.name << ": " << spelling.path;
    }
  }
}

TEST(ConnectorPaths, TheProxyTakesDocumentRoutesOnly) {
  // Two checks with separate texts: the auth route is a valid connector path but not a documents
  // route, while the path with dots already fails the general check, although it begins with the
  // documents root.
  EXPECT_EQ(validate_documents_path(kAuth + "/refresh").error(),
            "Nur Documents-Dateirouten sind erlaubt.");
  EXPECT_EQ(validate_documents_path(kDocs + "/../auth/refresh").error(),
            "Der Documents-Connector-Pfad ist nicht erlaubt.");
  EXPECT_TRUE(validate_documents_path(kDocs + "/files").ok());
}

TEST(ConnectorResponses, ErrorsTakeCodeAndMessageFromTheBody) {
  struct Case {
    int status;
    std::string body;
    std::string code, message;
  };
  // The code comes from errorCode if that is a string, then from title, then from a fixed default.
  // So the number 7 is passed over for "x". An empty detail is still a string and stays empty;
  // only a missing one gets the default message. A body that isn't JSON gets both defaults and
  // keeps its status.
  const Case cases[] = {
      {404, R"({"title":"x","detail":"y"})", "x", "y"},
      {404, R"({"errorCode":7,"title":"x"})", "x",
       "Fenro Documents konnte die Anfrage nicht verarbeiten."},
      {400, R"({"errorCode":"e","title":"x","detail":""})", "e", ""},
      {502, "<html>bad gateway</html>", "tavelo_documents_request_failed",
       "Fenro Documents konnte die Anfrage nicht verarbeiten."},
  };
  for (const auto& c : cases) {
    http::Response response{c.status, {}, c.body};
    auto result = parse_connector_response(response);
    ASSERT_TRUE(std::holds_alternative<DocumentsError>(result)) << c.body;
    const auto& error = std::get<DocumentsError>(result);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.status, c.status);
  }
}

TEST(ConnectorResponses, EmptySuccessIsAnEmptyObjectAndBadJsonALocalError) {
  // A body of nothing but white space counts as empty, so callers get an object in both cases and
  // needn't handle a missing value.
  for (const char* blank : {"", " \r\n\t"}) {
    auto result = parse_connector_response(http::Response{204, {}, blank});
    ASSERT_TRUE(std::holds_alternative<Json>(result));
    EXPECT_EQ(std::get<Json>(result), Json::object());
  }
  auto broken = parse_connector_response(http::Response{200, {}, "{oops"});
  ASSERT_TRUE(std::holds_alternative<DocumentsError>(broken));
  EXPECT_EQ(std::get<DocumentsError>(broken).code, "tavelo_documents_request_failed");
  // The server said 200, but an unreadable body is reported as 500, so a caller that looks at the
  // status doesn't take it for a success.
  EXPECT_EQ(std::get<DocumentsError>(broken).status, 500);
}

TEST(ConnectorResponses, RequiredStringsAreTrimmedAndNamed) {
  const Json body = Json::parse(R"({"a":"  v \t","b":"  ","c":5})");
  EXPECT_EQ(required_string(body, "a").value(), "v");
  // Blank after trimming, wrong type and missing key all give the same text with the key's name in
  // it.
  for (const char* key : {"b", "c", "d"}) {
    EXPECT_EQ(required_string(body, key).error(),
              std::string("Documents-Antwort enthält kein ") + key + ".");
  }
  EXPECT_FALSE(required_string(Json::array(), "a").ok());
}

TEST(ConnectorResponses, RequestIdsAreFreshUrlSafeAndFortyThreeLong) {
  const std::string a = request_id(), b = request_id();
  // 43 characters is the length of 32 bytes in Base64 without padding: 256 bits at six per
  // character make 42.7, rounded up. The alphabet checked below has "-" and "_" in place of "+"
  // and "/", so an id needs no escaping in a URL.
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
}

using SendJson = ConnectorTest;

TEST_F(SendJson, SendsOnlyAcceptAuthorizationAndTheJsonBody) {
  fixture.route("POST", kDocs + "/items", FixtureResponse::json(201, R"({"id":1})"));
  std::string method = "POST", path = kDocs + "/items";
  std::optional<std::string> bearer = "tok";
  // The keys go in as z, a and are expected on the wire as a, z: the body is written with sorted
  // keys, not in the order given.
  std::optional<Json> body = Json::parse(R"({"z":1,"a":2})");
  auto result = run(send_json(*state.services, method, path, bearer, body));
  ASSERT_TRUE(std::holds_alternative<Json>(result));
  EXPECT_EQ(std::get<Json>(result), Json::parse(R"({"id":1})"));
  const auto sent = calls_to(kDocs + "/items");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("User-Agent"), "TaveloDesktopDocumentsConnector/0.1.104");
  EXPECT_EQ(sent[0].body, R"({"a":2,"z":1})");
  for (const auto& [name, value] : sent[0].headers) {
    EXPECT_FALSE(name.starts_with("x-fenro")) << name;
  }
}

TEST_F(SendJson, RefusesABadPathWithoutSending) {
  std::string method = "GET", path = "/api/mobile/me";
  auto result = run(send_json(*state.services, method, path, std::nullopt, std::nullopt));
  ASSERT_TRUE(std::holds_alternative<DocumentsError>(result));
  EXPECT_EQ(std::get<DocumentsError>(result).message,
            "Der Documents-Connector-Pfad ist nicht erlaubt.");
  // No request at all was recorded, so the path is checked before a connection is used.
  EXPECT_TRUE(fixture.requests().empty());
}

}  // namespace
}  // namespace tavelo::documents

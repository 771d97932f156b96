/*
 * Covers the mobile API client from the path check through the request on the wire to the reading
 * of the reply, plus the record a caller's request is read from. Path and response tests call the
 * functions directly; the client tests send through a fixture service and inspect what it
 * recorded. Results are either a JSON value or an ApiError, and a path that fails the check
 * becomes such an error before a connection is made.
 */
#include "auth/mobile_api.h"

#include <gtest/gtest.h>

#include "session_fixture.h"
#include "support/path_spellings.h"

namespace tavelo::auth {
namespace {

TEST(MobileApiPath, AcceptsOnlyPlainPathsUnderTheMobilePrefix) {
  // The prefix includes its closing slash, so "/api/mobile" alone fails and "/api/mobilex" cannot
  // slip in. Dots in pairs are refused in the query too, and escaped dots and slashes in either
  // letter case, even a single "%2E". A plain slash in the query passes, as in "y=/a", but a whole
  // URL does not.
  const std::pair<const char*, bool> cases[] = {
      {"/api/mobile/", true},
      {"/api/mobile/me", true},
      {"/api/mobile/me?x=1&y=/a", true},
      {"/api/mobile", false},
      {"api/mobile/me", false},
      {"/api/mobilex/me", false},
      {"/api/mobile?x", false},
      {"", false},
      {"/API/mobile/me", false},
      {"/api/mobile/../admin", false},
      {"/api/mobile/x?next=..", false},
      {"/api/mobile/%2e%2e/x", false},
      {"/api/mobile/%2Ex", false},
      {"/api/mobile/%2fx", false},
      {"/api/mobile/a\tb", false},
      {"/api/mobile/a\nb", false},
      {"/api/mobile/a\rb", false},
      {"/api/mobile/a#b", false},
      {"/api/mobile/a\\b", false},
      {"/api/mobile/?u=https://evil.example", false},
  };
  for (const auto& [path, ok] : cases) {
    auto checked = validate_api_path(path);
    EXPECT_EQ(checked.ok(), ok) << path;
    if (!ok) {
      EXPECT_EQ(checked.error(), "Der API-Pfad ist nicht erlaubt.");
    }
  }
}

TEST(MobileApiPath, NoSpellingThatAServerRoutesOutsideTheMobileApiPasses) {
  // The second target shares its first letters with the mobile prefix but is another segment, so a
  // prefix test without the slash would let it through.
  for (const char* target : {"/api/internal/admin", "/api/mobile-admin/x"}) {
    for (const auto& spelling : tavelo::testing::spellings_of(target, "/api/mobile/messenger")) {
      EXPECT_FALSE(validate_api_path(spelling.path).ok()) << spelling.name << ": " << spelling.path;
    }
  }
}

TEST(MobileApiResponse, ReadsBodiesAndErrorsByStatus) {
  // Every row sets exactly one of the two optionals, and that choice decides which kind of result
  // is expected.
  struct Case {
    int status;
    std::string body;
    std::optional<Json> value;        // expected JSON value
    std::optional<std::string> text;  // expected message
  };
  // An empty or blank body reads as an empty object, while the literal null stays null. In errors
  // a string "detail" wins over "message", even when it is empty. A "detail" that is not a string
  // does not fall back to "message": the row with the code object has "m" at hand and still gets
  // the status text. The same text serves bodies that are no JSON, empty or not an object, and 302
  // counts as an error like the rest.
  const Case cases[] = {
      {200, "", Json::object(), {}},
      {204, "", Json::object(), {}},
      {200, " \n\t ", Json::object(), {}},
      {200, "null", Json(nullptr), {}},
      {201, R"([1,"a"])", Json::array({1, "a"}), {}},
      {200, R"("text")", Json("text"), {}},
      {400, R"({"detail":"Falsch","message":"m"})", {}, "Falsch"},
      {400, R"({"detail":""})", {}, ""},
      {422, R"({"message":"Nachricht"})", {}, "Nachricht"},
      {400, R"({"detail":{"code":1},"message":"m"})", {}, "Tavelo API antwortete mit Status 400."},
      {403, R"({"message":5})", {}, "Tavelo API antwortete mit Status 403."},
      {500, "<html>Bad gateway</html>", {}, "Tavelo API antwortete mit Status 500."},
      {503, "", {}, "Tavelo API antwortete mit Status 503."},
      {302, R"(["detail"])", {}, "Tavelo API antwortete mit Status 302."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    auto result = parse_api_response(http::Response{c.status, {}, c.body});
    // Asks whether a value is expected, not whether it is truthy, so the row expecting JSON null
    // takes this branch too.
    if (c.value) {
      ASSERT_TRUE(std::holds_alternative<Json>(result));
      EXPECT_EQ(std::get<Json>(result), *c.value);
    } else {
      ASSERT_TRUE(std::holds_alternative<ApiError>(result));
      EXPECT_FALSE(std::get<ApiError>(result).unauthorized());
      EXPECT_EQ(std::get<ApiError>(result).message(), *c.text);
    }
  }
  // 401 stands apart from the table: it sets the unauthorized flag, and its fixed text replaces
  // the body's "detail".
  auto unauthorized = parse_api_response(http::Response{401, {}, R"({"detail":"x"})"});
  ASSERT_TRUE(std::holds_alternative<ApiError>(unauthorized));
  EXPECT_TRUE(std::get<ApiError>(unauthorized).unauthorized());
  EXPECT_EQ(std::get<ApiError>(unauthorized).message(), "Die Tavelo-Sitzung ist abgelaufen.");

  auto broken = parse_api_response(http::Response{200, {}, "{not json"});
  ASSERT_TRUE(std::holds_alternative<ApiError>(broken));
  // Only checks that there is some text, so the parser's wording can change without breaking the
  // test.
  EXPECT_FALSE(std::get<ApiError>(broken).message().empty());
}

using MobileApiClient = testing::SessionTest;

TEST_F(MobileApiClient, SendsTheServiceHeadersInOrderAndTheBodyWithSortedKeys) {
  // Three paths around the messenger prefix: one below it, one that merely starts with the same
  // letters, and the prefix itself. They show where the contract version header is added.
  fixture.route("POST", "/api/mobile/messenger/x",
                tavelo::testing::FixtureResponse::json(200, "{}"));
  fixture.route("GET", "/api/mobile/messengerx", tavelo::testing::FixtureResponse::json(200, "{}"));
  fixture.route("GET", "/api/mobile/messenger", tavelo::testing::FixtureResponse::json(200, "{}"));

  auto posted = run(send_json(*state.services, "POST", "/api/mobile/messenger/x",
                              Json::parse(R"({"b":1,"a":{"d":2,"c":3}})"), "tok"));
  ASSERT_TRUE(std::holds_alternative<Json>(posted));
  const auto seen = fixture.requests().back();
  std::vector<std::string> names;
  for (const auto& [name, value] : seen.headers) names.push_back(name);
  const std::vector<std::string> expected_order = {"Accept",
                                                   "x-fenro-app-id",
                                                   "x-fenro-app-bundle-id",
                                                   "x-fenro-platform",
                                                   "x-fenro-messenger-contract-version",
                                                   "Authorization",
                                                   "Content-Type"};
  // Headers outside the list, such as User-Agent, are dropped before the comparison. What remains
  // must match in order and number, so a missing, swapped or repeated header fails.
  std::vector<std::string> ours;
  for (const auto& n : names) {
    if (std::find(expected_order.begin(), expected_order.end(), n) != expected_order.end()) {
      ours.push_back(n);
    }
  }
  EXPECT_EQ(ours, expected_order);
  EXPECT_EQ(seen.header("x-fenro-app-id"), "tavelo");
  EXPECT_EQ(seen.header("x-fenro-app-bundle-id"), "com.fenro.tavelo");
  EXPECT_EQ(seen.header("x-fenro-platform"), "macos");
  EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
  EXPECT_EQ(seen.header("User-Agent"), "TaveloDesktop/0.1.104");
  // Keys are sorted at both levels: b, a becomes a, b, and the inner d, c becomes c, d.
  EXPECT_EQ(seen.body, R"({"a":{"c":3,"d":2},"b":1})");

  // The header rule looks at the path together with its query, so "messenger?x" goes without the
  // version although the fixture serves it from the plain route. With neither token nor body
  // given, the two headers that describe them are absent instead of empty.
  for (const auto& [path, carries] :
       std::vector<std::pair<std::string, bool>>{{"/api/mobile/messenger", true},
                                                 {"/api/mobile/messengerx", false},
                                                 {"/api/mobile/messenger?x", false}}) {
    auto got = run(send_json(*state.services, "GET", path, std::nullopt, std::nullopt));
    EXPECT_TRUE(std::holds_alternative<Json>(got)) << path;
    const auto request = fixture.requests().back();
    EXPECT_EQ(request.header("x-fenro-messenger-contract-version").has_value(), carries) << path;
    EXPECT_FALSE(request.header("Authorization")) << path;
    EXPECT_FALSE(request.header("Content-Type")) << path;
  }
}

TEST_F(MobileApiClient, RefusesABadPathWithoutConnecting) {
  // A token is passed along on purpose: the empty request list proves that it never left the
  // client.
  auto result = run(send_json(*state.services, "GET", "/api/mobile/../x", std::nullopt, "tok"));
  ASSERT_TRUE(std::holds_alternative<ApiError>(result));
  EXPECT_EQ(std::get<ApiError>(result).message(), "Der API-Pfad ist nicht erlaubt.");
  EXPECT_TRUE(fixture.requests().empty());
}

TEST(ApiRequestRecord, ReadsObjectsAndThreeElementArrays) {
  // Keys may come in any order, an unknown one such as "x" is ignored, and a missing body is
  // allowed.
  auto object = json::read<ApiRequest>(Json::parse(R"({"path":"/p","method":"GET","x":1})"));
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->method, "GET");
  EXPECT_FALSE(object->body);
  // In an array the position decides: method, path, body. Unlike in an object, the body cannot be
  // left out, which is why the two-element array at the end is refused.
  auto array = json::read<ApiRequest>(Json::parse(R"(["PUT","/p",{"a":1}])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->body, Json::parse(R"({"a":1})"));
  // An explicit null reads the same as no body, so callers cannot ask for a literal JSON null to
  // be sent this way.
  auto null_body =
      json::read<ApiRequest>(Json::parse(R"({"method":"GET","path":"/p","body":null})"));
  ASSERT_TRUE(null_body.ok());
  EXPECT_FALSE(null_body->body);

  EXPECT_EQ(json::read<ApiRequest>(Json::parse(R"({"method":"GET"})")).error(),
            "missing field `path`");
  // The message names both the type and the value that were found, so the caller can tell a wrong
  // type from a missing field.
  EXPECT_EQ(json::read<ApiRequest>(Json::parse(R"({"method":5,"path":"/p"})")).error(),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(json::read<ApiRequest>(Json("x")).error(),
            "invalid type: string \"x\", expected struct ApiRequest");
  EXPECT_FALSE(json::read<ApiRequest>(Json::parse(R"(["GET","/p"])")).ok());
}

}  // namespace
}  // namespace tavelo::auth

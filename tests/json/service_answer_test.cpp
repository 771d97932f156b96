#include "json/service_answer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "auth/mobile_api.h"
#include "documents/connector_client.h"
#include "lib/ipc.h"

namespace tavelo::json {
namespace {

std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

TEST(ServiceAnswer, RefusesNestingPastTheBoundWhereverItIs) {
  EXPECT_TRUE(read_answer(nested(kMaxAnswerDepth)).ok());
  EXPECT_TRUE(read_answer(nested_objects(kMaxAnswerDepth)).ok());
  for (const auto& text :
       {nested(kMaxAnswerDepth + 1), nested_objects(kMaxAnswerDepth + 1), nested(100'000),
        nested_objects(100'000), R"({"items":[{"title":"a"},)" + nested(100'000) + "]}",
        nested(100'000, "") + "x"}) {
    auto read = read_answer(text);
    ASSERT_FALSE(read.ok()) << text.substr(0, 40);
    EXPECT_EQ(read.error(), std::string(kUnreadableAnswer) + ": it nests deeper than 128 levels");
  }
  // Siblings do not add up: only the levels open at once count.
  std::string wide = "[";
  for (int i = 0; i < 1000; ++i) wide += nested(kMaxAnswerDepth - 1) + ",";
  wide += "0]";
  EXPECT_TRUE(read_answer(wide).ok());
}

TEST(ServiceAnswer, TextThatIsNotOneJsonDocumentIsRefusedWithTheReadersWords) {
  for (const char* text :
       {"<!doctype html><html><body>Bad gateway</body></html>",
        R"({"items":[{"conversationId":"c1","title":"Hal)", R"({"a":1} {"b":2})", "", "  "}) {
    auto read = read_answer(text);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_TRUE(read.error().starts_with(std::string(kUnreadableAnswer) + ": [json.exception."))
        << read.error();
  }
  EXPECT_TRUE(read_error_answer("<html>").is_null());
  EXPECT_EQ(read_error_answer(R"({"detail":"x"})"), (Json{{"detail", "x"}}));
}

TEST(ServiceAnswer, AnIllFormedByteCostsOnlyTheCharacterItSpoils) {
  struct Case {
    std::string body;
    std::string title;
  };
  const Case cases[] = {
      {"M\xFFia", "M\xEF\xBF\xBDia"},                  // a byte that never starts a character
      {"M\xC3ia", "M\xEF\xBF\xBDia"},                  // a lead byte without its continuation
      {"M\xE2\x82ia", "M\xEF\xBF\xBDia"},              // three bytes cut short: one replacement
      {"M\xC0\xAFia", "M\xEF\xBF\xBD\xEF\xBF\xBDia"},  // overlong: each byte on its own
      {"M\xED\xA0\x80ia", "M\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDia"},  // an encoded surrogate
      {"M\xF4\x90\x80\x80", "M\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"Mia \xE2\x82\xAC \xF0\x9F\x98\x80", "Mia \xE2\x82\xAC \xF0\x9F\x98\x80"},  // well-formed
  };
  for (const auto& c : cases) {
    const std::string body =
        R"({"items":[{"id":"c1","title":")" + c.body + R"("},{"id":"c2","title":"Ben"}]})";
    auto read = read_answer(body);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ((*read)["items"][0]["title"], c.title);
    EXPECT_EQ((*read)["items"][1]["title"], "Ben");
  }
  // Outside a string no byte of that kind belongs to JSON at all.
  EXPECT_FALSE(read_answer("{\"a\":1\xFF}").ok());
}

// Every native reader of a service's body, each with its own words for a refusal.
TEST(ServiceAnswer, EveryReaderOfAServiceBodyRefusesDeepNestingAndKeepsABadByteToItsText) {
  using Reader = std::function<std::variant<Json, std::string>(std::string)>;
  const auto mobile = [](std::string body) -> std::variant<Json, std::string> {
    auto read = auth::parse_api_response(http::Response{200, {}, std::move(body)});
    if (auto* value = std::get_if<Json>(&read)) return *value;
    return std::get<auth::ApiError>(read).message();
  };
  const auto documents = [](std::string body) -> std::variant<Json, std::string> {
    auto read = documents::parse_connector_response(http::Response{200, {}, std::move(body)});
    if (auto* value = std::get_if<Json>(&read)) return *value;
    return std::get<documents::DocumentsError>(read).message;
  };
  const std::pair<const char*, Reader> readers[] = {{"mobile API", mobile},
                                                    {"documents connector", documents}};
  for (const auto& [name, reader] : readers) {
    SCOPED_TRACE(name);
    auto deep = reader(nested(100'000));
    ASSERT_TRUE(std::holds_alternative<std::string>(deep));
    EXPECT_TRUE(std::get<std::string>(deep).starts_with(kUnreadableAnswer));
    auto html = reader("<html><body>Wartung</body></html>");
    ASSERT_TRUE(std::holds_alternative<std::string>(html));
    EXPECT_TRUE(std::get<std::string>(html).starts_with(kUnreadableAnswer));
    auto bad_byte = reader(R"([{"title":"Lena )"
                           "\xFF"
                           R"("},{"title":"Ben"}])");
    ASSERT_TRUE(std::holds_alternative<Json>(bad_byte));
    EXPECT_EQ(std::get<Json>(bad_byte), Json::parse(R"([{"title":"Lena �"},{"title":"Ben"}])"));
    // What a reader passes on reaches the page whole.
    EXPECT_TRUE(IpcReply::value(std::get<Json>(bad_byte)).ok);
  }
  // An error body that cannot be read gives the status text, however deep it nests.
  auto refused = auth::parse_api_response(http::Response{502, {}, nested(100'000)});
  EXPECT_EQ(std::get<auth::ApiError>(refused).message(), "Tavelo API antwortete mit Status 502.");
}

}  // namespace
}  // namespace tavelo::json

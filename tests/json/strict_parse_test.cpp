#include "json/strict_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelo::json {
namespace {

struct Case {
  const char* text;
  bool readable;
};

TEST(ParseStrict, RefusesWhatLenientParsersAccept) {
  const Case cases[] = {
      {R"({"a":1,"b":[1,2],"c":{"d":null}})", true},
      {R"({"a":1,"a":2})", false},        // repeated key
      {R"({"o":{"k":1,"k":1}})", false},  // repeated key, nested
      {R"([{"k":1},{"k":2}])", true},     // same key in two objects
      {"\xEF\xBB\xBF{}", false},          // byte-order mark
      {R"({} {})", false},                // a second document
      {R"({}x)", false},                  // trailing garbage
      {"{}\n  ", true},                   // trailing blanks are fine
      {R"({"a":)", false},                // truncated
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_strict(c.text).ok(), c.readable) << c.text;
  }
}

TEST(ParseStrict, DepthLimitIsInclusive) {
  auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(parse_strict(nested(4), {.max_depth = 4}).ok());
  EXPECT_FALSE(parse_strict(nested(5), {.max_depth = 4}).ok());
}

TEST(ParseStrict, KeepsKeysInDocumentOrderAndNumberKinds) {
  auto doc = parse_strict(R"({"z":1,"a":-1,"m":1.5})");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->dump(), R"({"z":1,"a":-1,"m":1.5})");
  EXPECT_TRUE((*doc)["z"].is_number_unsigned());
  EXPECT_TRUE((*doc)["a"].is_number_integer());
  EXPECT_TRUE((*doc)["m"].is_number_float());
}

}  // namespace
}  // namespace tavelo::json

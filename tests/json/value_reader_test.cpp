#include "json/value_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tavelo::json {
namespace {

TEST(ReadInteger, U32RefusesFloatsNegativesAndOverflow) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1.5", std::nullopt},
      {"\"1\"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = read<std::uint32_t>(Json::parse(c.text));
    ASSERT_EQ(result.ok(), c.value.has_value()) << c.text;
    if (c.value) {
      EXPECT_EQ(result.value(), *c.value);
    }
  }
  EXPECT_EQ(read<std::uint32_t>(Json::parse("-1")).error(),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read<std::uint32_t>(Json::parse("1.5")).error(),
            "invalid type: floating point `1.5`, expected u32");
}

TEST(ReadString, MismatchNamesWhatWasFound) {
  EXPECT_EQ(read<std::string>(Json(5)).error(), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read<std::string>(Json(nullptr)).error(), "invalid type: null, expected a string");
  EXPECT_EQ(read<std::string>(Json::object()).error(), "invalid type: map, expected a string");
}

struct Pair {
  std::string name;
  std::optional<std::string> note;
};

Result<Pair> read_pair(const Json& value) {
  Pair pair;
  return RecordReader(value, "Pair")
      .required("name", pair.name)
      .optional("note", pair.note)
      .finish(pair);
}

TEST(RecordReader, RequiredOptionalAndFirstFailure) {
  EXPECT_EQ(read_pair(Json{{"note", "x"}}).error(), "missing field `name`");
  EXPECT_EQ(read_pair(Json{{"name", 1}, {"note", 2}}).error(),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(read_pair(Json("x")).error(), "invalid type: string \"x\", expected struct Pair");
  auto ok = read_pair(Json{{"name", "n"}, {"note", nullptr}, {"extra", true}});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->name, "n");
  EXPECT_FALSE(ok->note.has_value());
}

}  // namespace
}  // namespace tavelo::json

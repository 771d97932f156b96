#include <gtest/gtest.h>

#include "json/json.h"

namespace tavelo {
namespace {

TEST(JsonKeyOrder, FreeFormObjectsSortKeysByByteAtEveryLevel) {
  Json object = Json::object();
  object["zeta"] = 1;
  object["Zeta"] = 2;               // upper case sorts before lower case
  object["\xC3\xA9t\xC3\xA9"] = 3;  // non-ASCII sorts after ASCII
  object["alpha"] = Json{{"y", 1}, {"b", 2}};
  EXPECT_EQ(object.dump(),
            "{\"Zeta\":2,\"alpha\":{\"b\":2,\"y\":1},\"zeta\":1,\"\xC3\xA9t\xC3\xA9\":3}");
}

TEST(JsonKeyOrder, RecordsKeepTheirFieldOrder) {
  OrderedJson record = OrderedJson::object();
  record["zeta"] = 1;
  record["alpha"] = 2;
  record["Mid"] = 3;
  EXPECT_EQ(record.dump(), R"({"zeta":1,"alpha":2,"Mid":3})");
}

}  // namespace
}  // namespace tavelo

/*
 * Runs the URL parser over a JSON case table, comparing the whole href first and then the parts
 * that a case lists. A separate test pins the message for a host outside ASCII.
 */
#include "url/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "json/json.h"

namespace tavelo::url {
namespace {

Json load_cases() {
  std::ifstream in(TAVELO_URL_CASES);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// The same table that tests/url/compare_with_node.mjs holds against Node's URL class.
TEST(UrlParser, AgreesWithNodeOnTheSharedCaseTable) {
  const Json cases = load_cases();
  // Without a minimum size, an empty table would let the loop pass with nothing checked.
  ASSERT_GT(cases.size(), 50u);
  for (const auto& c : cases) {
    const auto input = c["input"].get<std::string>();
    SCOPED_TRACE(input);
    auto parsed = parse(input);
    // A null href marks input that must be refused, so there are no parts left to compare.
    if (c["href"].is_null()) {
      EXPECT_FALSE(parsed.ok()) << parsed->href();
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->href(), c["href"].get<std::string>());
    if (c.contains("hostname")) {
      EXPECT_EQ(parsed->host.value_or(""), c["hostname"]);
    }
    if (c.contains("port")) {
      EXPECT_EQ(parsed->port ? std::to_string(*parsed->port) : "", c["port"]);
    }
    if (c.contains("username")) {
      EXPECT_EQ(parsed->username, c["username"]);
    }
    if (c.contains("password")) {
      EXPECT_EQ(parsed->password, c["password"]);
    }
    if (c.contains("pathname")) {
      EXPECT_EQ(parsed->path, c["pathname"]);
    }
    // The URL class gives an empty search or hash both for a missing part and for a lone ? or #.
    // The parser keeps these apart as nullopt and an empty string, so both are folded to "" here.
    const auto with_prefix = [](const std::optional<std::string>& part, char prefix) {
      return part && !part->empty() ? prefix + *part : std::string();
    };
    if (c.contains("search")) {
      EXPECT_EQ(with_prefix(parsed->query, '?'), c["search"]);
    }
    if (c.contains("hash")) {
      EXPECT_EQ(with_prefix(parsed->fragment, '#'), c["hash"]);
    }
  }
}

TEST(UrlParser, RefusesHostsOutsideAsciiRatherThanGuessingTheirMapping) {
  auto parsed = parse("https://bücher.example/");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "international domain names are not supported");
}

}  // namespace
}  // namespace tavelo::url

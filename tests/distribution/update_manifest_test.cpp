#include "distribution/update_manifest.h"

#include <gtest/gtest.h>

namespace tavelo::distribution {
namespace {

std::string feed(const std::string& version) {
  return R"({"version":")" + version +
         R"(","date":"2025-01-02T03:04:05Z","body":"Fixes","url":"https://updates.tavelo.app/p","signature":"c2ln","rollback_from":"0.1.104"})";
}

TEST(UpdateManifest, ReadsTheFieldsAndKeepsTheRawEntry) {
  auto manifest = parse_update_manifest(feed("0.2.0"));
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version, "0.2.0");
  EXPECT_EQ(manifest->date, "2025-01-02T03:04:05Z");
  EXPECT_EQ(manifest->body, "Fixes");
  EXPECT_EQ(manifest->url, "https://updates.tavelo.app/p");
  EXPECT_EQ(manifest->signature, "c2ln");
  EXPECT_EQ(manifest->raw.at("rollback_from"), "0.1.104");
}

TEST(UpdateManifest, RefusesEntriesWithoutWhatTheInstallNeeds) {
  for (const char* text : {
           R"({"url":"https://u/p","signature":"s"})",
           R"({"version":"0.2.0","signature":"s"})",
           R"({"version":"0.2.0","url":"https://u/p"})",
           R"({"version":"0.2","url":"https://u/p","signature":"s"})",
           R"({"version":"0.2.0","url":"https://u/p","signature":5})",
           R"({"version":"0.2.0","version":"9.0.0","url":"https://u/p","signature":"s"})",
           R"([])",
           "not json",
       }) {
    EXPECT_FALSE(parse_update_manifest(text).ok()) << text;
  }
}

TEST(UpdateManifest, OffersNewerVersionsAndOthersOnlyWithDowngradesAllowed) {
  struct Case {
    const char* offered;
    bool allow_downgrades;
    bool expected;
  };
  const Case cases[] = {
      {"0.1.105", false, true},        {"0.1.104", false, false},
      {"0.1.103", false, false},       {"0.1.103", true, true},
      {"0.1.104", true, false},        {"0.10.0", false, true},  // numeric, not text order
      {"0.1.105-beta.1", false, true}, {"0.1.104-rc.1", false, false},
      {"v1.0.0", false, true},         {"0.1.104+build.7", false, false},
  };
  for (const auto& c : cases) {
    auto manifest = parse_update_manifest(feed(c.offered));
    ASSERT_TRUE(manifest.ok()) << c.offered << ": " << manifest.error();
    auto offered = update_offered(*manifest, "0.1.104", c.allow_downgrades);
    ASSERT_TRUE(offered.ok());
    EXPECT_EQ(*offered, c.expected) << c.offered << " downgrades=" << c.allow_downgrades;
  }
}

}  // namespace
}  // namespace tavelo::distribution

/*
 * Covers the update feed: parsing an entry, deciding whether its version is offered, and reading
 * the channel from a target name. Most tests build JSON text, parse it and pass the manifest to
 * update_offered with an installed version of 0.1.104. That call has three outcomes: an offer, no
 * offer, or an error for a rollback the entry doesn't clear.
 */
#include "distribution/update_manifest.h"

#include <gtest/gtest.h>

namespace tavelo::distribution {
namespace {

// The rollback start is fixed at 0.1.104, so entries built here can clear a rollback from that
// installed version alone.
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

// Besides missing fields, the rows cover a version of two parts, a signature that is a number, and
// a top level that isn't an object. The entry with two versions is refused as a whole: neither
// 0.2.0 nor 9.0.0 wins.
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

TEST(UpdateManifest, OffersNewerVersionsAndOthersOnlyAsAClearedRollback) {
  constexpr auto stable = UpdateChannel::stable;
  constexpr auto rollback = UpdateChannel::rollback;
  struct Case {
    const char* offered;
    UpdateChannel channel;
    bool allow_downgrades;
    bool expected;
  };
  // The feed entry starts its rollback from 0.1.104, the installed version.
  const Case cases[] = {
      {"0.1.105", stable, false, true},
      {"0.1.104", stable, false, false},
      {"0.1.103", stable, false, false},
      {"0.1.103", rollback, true, true},
      {"0.1.104", rollback, true, false},
      {"0.10.0", stable, false, true},  // not text order
      {"0.1.105-beta.1", stable, false, true},
      {"0.1.104-rc.1", stable, false, false},
      {"v1.0.0", stable, false, true},
      {"0.1.104+build.7", stable, false, false},
      // The page's downgrade wish alone grants nothing on the stable channel.
      {"0.1.103", stable, true, false},
      {"0.1.103", rollback, false, false},
      {"0.1.105", rollback, true, true},
  };
  for (const auto& c : cases) {
    auto manifest = parse_update_manifest(feed(c.offered));
    ASSERT_TRUE(manifest.ok()) << c.offered << ": " << manifest.error();
    auto offered = update_offered(*manifest, "0.1.104", c.channel, c.allow_downgrades);
    // A version that isn't offered is still a successful answer holding false, so success and
    // value are checked separately.
    ASSERT_TRUE(offered.ok()) << c.offered;
    EXPECT_EQ(*offered, c.expected) << c.offered << " rollback=" << (c.channel == rollback)
                                    << " downgrades=" << c.allow_downgrades;
  }
}

TEST(UpdateManifest, RefusesARollbackNotClearedForTheInstalledVersion) {
  // Each fragment brings its own trailing comma, so the empty one still leaves valid JSON. Parsing
  // accepts all four; the refusal comes from update_offered, which wants the installed version as
  // an exact string: "v0.1.104" and the number 104 don't count.
  for (const char* from : {R"("rollback_from":"0.1.105",)", R"("rollback_from":"v0.1.104",)",
                           R"("rollback_from":104,)", ""}) {
    auto manifest =
        parse_update_manifest(std::string(R"({"version":"0.1.103",)") + from +
                              R"("url":"https://updates.tavelo.app/p","signature":"c2ln"})");
    ASSERT_TRUE(manifest.ok()) << from;
    auto offered = update_offered(*manifest, "0.1.104", UpdateChannel::rollback, true);
    ASSERT_FALSE(offered.ok()) << from;
    EXPECT_EQ(offered.error(), kRollbackNotCleared);
  }
}

TEST(UpdateManifest, AsksOnlyThisPlatformsTargets) {
  EXPECT_EQ(*parse_update_target("stable-linux"), UpdateChannel::stable);
  EXPECT_EQ(*parse_update_target("rollback-linux"), UpdateChannel::rollback);
  // The whole name has to match, letter case included. "stable-linuxx" and the path appended to
  // "stable-linux" show that a correct beginning is not enough.
  for (const char* target : {"stable-windows", "rollback-darwin", "linux", "", "beta-linux",
                             "stable-linux/../../x", "stable-linuxx", "Stable-linux"}) {
    EXPECT_FALSE(parse_update_target(target).ok()) << target;
  }
}

}  // namespace
}  // namespace tavelo::distribution

/*
 * Checks how deployment settings become the text of a content security policy.
 * page_policy_directives yields named source lists in a fixed order, and html_policy joins them
 * into one string and appends script-src with the hashes it is given. The first test compares the
 * lists element by element using invented hosts, the second scans the default settings for overly
 * broad sources, and the third checks both ends of the joined string.
 */
#include "config/content_security_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelo::config {
namespace {

// Every host differs from the defaults, so a value that is not read from the settings shows.
DeploymentSettings fixture() {
  DeploymentSettings s;
  s.maker_cloud_domain = "maker.test";
  s.product_web_domain = "product.test";
  s.stock_photo_host = "photos.test";
  s.image_cdn_hosts = {"i1.test", "i2.test", "i3.test", "i4.test", "i5.test", "i6.test"};
  s.media_cdn_host = "m.test";
  s.camera_content_host = "cam.test";
  s.channel_media_bucket = "cm-bucket";
  s.workspaces_bucket = "ws-bucket";
  s.storage_region = "eu-west-1";
  s.storage_domain = "storage.test";
  s.call_control_host = "calls.test";
  s.media_service_host = "media.test";
  s.media_gateway_hosts = {"gw1.test", "gw2.test"};
  return s;
}

using Sources = std::vector<std::string>;

// Each bucket under the three host forms the storage rule accepts.
const Sources kStorage = {
    "https://cm-bucket.s3.storage.test",           "https://cm-bucket.s3.eu-west-1.storage.test",
    "https://cm-bucket.s3-eu-west-1.storage.test", "https://ws-bucket.s3.storage.test",
    "https://ws-bucket.s3.eu-west-1.storage.test", "https://ws-bucket.s3-eu-west-1.storage.test"};

// Takes head by value because it is extended and returned. The order of the three parts matters,
// since the lists are later compared as sequences.
Sources joined(Sources head, const Sources& middle, const Sources& tail) {
  head.insert(head.end(), middle.begin(), middle.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(ContentSecurityPolicy, DirectivesFromSettingsInTheirFixedOrder) {
  const auto directives = page_policy_directives(fixture());
  // Must stop the test on a mismatch: the loop below indexes expected by the size of directives
  // and would run past its end if there were more than six.
  ASSERT_EQ(directives.size(), 6u);
  // Shows how settings expand. For img-src, 3 leading sources, 6 storage hosts and 8 trailing ones
  // make 17. In connect-src the call control host and each gateway appear twice, as https and then
  // wss, while the media service host gets https only.
  const struct {
    const char* name;
    Sources sources;
  } expected[] = {
      {"default-src", {"'self'"}},
      {"img-src",
       joined({"'self'", "https://photos.test", "https://*.maker.test"}, kStorage,
              {"https://i1.test", "https://i2.test", "https://i3.test", "https://i4.test",
               "https://i5.test", "https://i6.test", "data:", "blob:"})},
      {"media-src", joined({"'self'", "blob:", "https://*.maker.test"}, kStorage,
                           {"https://m.test", "https://cam.test"})},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"connect-src",
       joined({"'self'", "https://*.maker.test", "wss://*.maker.test", "https://*.product.test"},
              kStorage,
              {"https://calls.test", "wss://calls.test", "https://media.test", "https://gw1.test",
               "wss://gw1.test", "https://gw2.test", "wss://gw2.test"})},
      {"font-src", {"'self'", "data:"}},
  };
  for (std::size_t i = 0; i < directives.size(); ++i) {
    EXPECT_EQ(directives[i].name, expected[i].name);
    EXPECT_EQ(directives[i].sources, expected[i].sources) << expected[i].name;
  }
}

TEST(ContentSecurityPolicy, NoSourceAdmitsAWholeStorageProviderOrAnyHost) {
  // Uses the default settings because the invented hosts of fixture() could not reveal a wildcard
  // over the real storage provider.
  for (const auto& directive : page_policy_directives(default_deployment_settings())) {
    for (const auto& source : directive.sources) {
      EXPECT_EQ(source.find("*.amazonaws.com"), std::string::npos) << directive.name;
      EXPECT_EQ(source.find("*.s3"), std::string::npos) << directive.name;
      EXPECT_NE(source, "*") << directive.name;
      EXPECT_NE(source, "https:") << directive.name;
      EXPECT_NE(source, "'unsafe-eval'") << directive.name;
    }
  }
}

TEST(ContentSecurityPolicy, HtmlPolicyEndsWithScriptSrcOfSelfAndTheHashes) {
  const std::vector<std::string> hashes = {"'sha256-AAAA'", "'sha256-BBBB'"};
  const auto text = html_policy(fixture(), hashes);
  EXPECT_EQ(text.rfind("default-src 'self'; img-src 'self' https://photos.test ", 0), 0u);
  const std::string tail = "; font-src 'self' data:; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'";
  // Keeps the subtraction below from wrapping around, as size() is unsigned.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // The first and last occurrence coincide, so the directive appears once. Browsers ignore a
  // repeated directive, and the hashes in it would have no effect.
  EXPECT_EQ(text.find("script-src"), text.rfind("script-src"));
}

}  // namespace
}  // namespace tavelo::config

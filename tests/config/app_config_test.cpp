/*
 * Tests the configuration built from deployment settings and the check on addresses the updater
 * may fetch. make_app_config combines fixed values, such as the window's size and the version,
 * with those from the settings; the tests use the default settings for the former and made-up ones
 * for the latter. check_update_url stands apart and needs only an address and the expected host.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include "config/update_endpoint.h"

namespace tavelo::config {
namespace {

TEST(AppConfig, MainWindowOpensHiddenAtItsSizeWithThrottlingOff) {
  const auto config = make_app_config(default_deployment_settings());
  const auto& window = config.main_window;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.content, "index.html");
  EXPECT_EQ(window.title, "Tavelo");
  EXPECT_EQ(window.initial_size.width, 1440);
  EXPECT_EQ(window.initial_size.height, 900);
  EXPECT_EQ(window.minimum_size.width, 420);
  EXPECT_EQ(window.minimum_size.height, 640);
  EXPECT_FALSE(window.maximum_size.has_value());
  EXPECT_FALSE(window.visible_at_creation);
  EXPECT_FALSE(window.background_throttling);
}

TEST(AppConfig, ProductBuildHasNoDevelopmentServer) {
  const auto config = make_app_config(default_deployment_settings());
  EXPECT_EQ(config.metadata.version, "0.1.104");
  EXPECT_EQ(config.metadata.identifier, "app.tavelo.desktop");
#ifndef TAVELO_DEV_SERVER_URL
  EXPECT_FALSE(config.metadata.dev_server_url.has_value());
#endif
}

TEST(AppConfig, DeploymentValuesComeFromTheSettings) {
  // Values unlike the defaults show that the settings really reach the result. The endpoint is a
  // pattern, completed here with a channel, "stable-linux", and an architecture, "x86_64".
  DeploymentSettings settings;
  settings.update_host = "updates.example.test";
  settings.updater_public_key = "test-key";
  settings.maker_legal_name = "Example Maker Ltd";
  const auto config = make_app_config(settings);
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  EXPECT_EQ(update_endpoint_url(config.updater.endpoints[0], "stable-linux", "x86_64"),
            "https://updates.example.test/tavelo-desktop/updates/stable-linux/x86_64/latest.json");
  EXPECT_EQ(config.updater.public_key, "test-key");
  EXPECT_EQ(config.package.authors, std::vector<std::string>{"Example Maker Ltd"});
  EXPECT_EQ(config.deep_link.schemes, std::vector<std::string>{"tavelo"});
}

TEST(AppConfig, DefaultUpdaterKeyIsAMinisignPublicKeyFile) {
  const auto key = default_deployment_settings().updater_public_key;
  // The decoded comment is 39 bytes, a multiple of three, so it encodes to exactly 52 characters
  // without padding. The prefix therefore stays the same whatever follows it.
  EXPECT_EQ(key.size(), 152u);
  // Base64 of "untrusted comment: minisign public key ".
  EXPECT_EQ(key.rfind("dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkg", 0), 0u);
}

}  // namespace
}  // namespace tavelo::config

namespace tavelo::config {
namespace {

TEST(UpdateUrl, OnlyHttpsOnTheUpdateHostItselfIsFetched) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // The refused hosts contain the right name in the wrong place: as the start of a longer host, in
  // the path, or as user information before the @. A user name is refused even on the right host,
  // and port 443 passes because it is the https default.
  const Case cases[] = {
      {"https://updates.tavelo.app/tavelo-desktop/updates/stable-linux/x86_64/latest.json", true},
      {"https://updates.tavelo.app:443/p.bin", true},
      {"http://updates.tavelo.app/p.bin", false},
      {"https://updates.tavelo.app.evil.test/p.bin", false},
      {"https://evil.test/updates.tavelo.app/p.bin", false},
      {"https://updates.tavelo.app@evil.test/p.bin", false},
      {"https://user@updates.tavelo.app/p.bin", false},
      {"https://updates.tavelo.app:8443/p.bin", false},
      {"file:///updates.tavelo.app/p.bin", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_update_url(c.url, "updates.tavelo.app").ok(), c.allowed) << c.url;
  }
}

}  // namespace
}  // namespace tavelo::config

/*
 * Exercises the table that decides which platform commands a page may call. make_capability_table
 * turns deployment settings into grants, and check_platform_call matches a call's key, window,
 * page and, for the opener, its URL argument against them. One test checks the shape of the
 * grants, a long list of cases checks single decisions, and the last test shows that the opener's
 * origins follow the settings. A refusal is an error result whose text starts with a fixed prefix.
 */
#include "config/capability_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace tavelo::config {
namespace {

// The page address that counts as local; rows that use it isolate the effect of the key, window or
// URL under test.
constexpr const char* kLocal = "tavelo-app://localhost/index.html";

// Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a function
// that returns one.
CapabilityTable table() {
  auto made = make_capability_table(default_deployment_settings());
  EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
  return std::move(made).value();
}

TEST(CapabilityTable, HoldsExactlyTheResolvedGrantsOnWindowMain) {
  const auto t = table();
  std::set<std::string> keys;
  for (const auto& grant : t.grants()) {
    keys.insert(grant.command_key);
    EXPECT_EQ(grant.window_pattern, "main");
    EXPECT_TRUE(grant.local_pages_only);
    // Compares two booleans, so it fails both when open_url lacks a scope and when another command
    // has one.
    EXPECT_EQ(grant.url_scope.has_value(), grant.command_key == "plugin:opener|open_url");
  }
  // The set drops repeated keys while grants() keeps them; equal counts therefore prove that no
  // key is granted twice.
  EXPECT_EQ(keys.size(), 118u);
  EXPECT_EQ(t.grants().size(), 118u);
}

// One call and its expected verdict. An empty url means that the call carries no URL argument at
// all, which is a different input from the empty string.
struct Case {
  const char* key;
  const char* window;
  const char* page;
  std::optional<const char*> url;
  bool allowed;
};

TEST(CapabilityTable, ChecksKeyWindowOriginAndOpenerUrl) {
  const auto t = table();
  const Case cases[] = {
      // Facilities the front end uses.
      {"plugin:autostart|enable", "main", kLocal, {}, true},
      {"plugin:updater|check", "main", kLocal, {}, true},
      {"plugin:deep-link|get_current", "main", kLocal, {}, true},
      {"plugin:event|listen", "main", "tavelo-app://localhost/", {}, true},
      {"plugin:window|internal_toggle_maximize", "main", kLocal, {}, true},
      // Outside the table.
      {"plugin:process|exit", "main", kLocal, {}, false},
      {"plugin:dialog|open", "main", kLocal, {}, false},
      {"plugin:dialog|save", "main", kLocal, {}, false},
      {"plugin:window|set_title", "main", kLocal, {}, false},
      {"plugin:window|start_dragging", "main", kLocal, {}, false},
      {"plugin:app|set_app_theme", "main", kLocal, {}, false},
      {"plugin:opener|open_path", "main", kLocal, {}, false},
      {"plugin:deep-link|register", "main", kLocal, {}, false},
      {"plugin:autostart|enable ", "main", kLocal, {}, false},
      {"plugin:AUTOSTART|enable", "main", kLocal, {}, false},
      // Other windows and remote pages get nothing.
      {"plugin:autostart|enable", "main2", kLocal, {}, false},
      {"plugin:autostart|enable", "", kLocal, {}, false},
      {"plugin:autostart|enable", "main", "https://tavelo.app/index.html", {}, false},
      {"plugin:autostart|enable", "main", "tavelo-app://evil.test/index.html", {}, false},
      {"plugin:autostart|enable", "main", "tavelo-app://localhost:8080/index.html", {}, false},
      {"plugin:autostart|enable", "main", "tavelo-app://x@localhost/index.html", {}, false},
      {"plugin:autostart|enable", "main", "http://localhost/index.html", {}, false},
      {"plugin:autostart|enable", "main", "", {}, false},
      {"plugin:opener|open_url", "main", "https://tavelo.app/", "https://tavelo.app/support",
       false},
      // The opener's scope on the parsed URL.
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app/support", true},
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app", true},
      {"plugin:opener|open_url", "main", kLocal, "HTTPS://TAVELO.APP/Help?q=1#top", true},
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app:443/support", true},
      {"plugin:opener|open_url", "main", kLocal, "https://apps.microsoft.com/detail/9NTAVELODSK1",
       true},
      {"plugin:opener|open_url", "main", kLocal, "http://tavelo.app/support", false},
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app:8443/support", false},
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app.evil.test/support", false},
      {"plugin:opener|open_url", "main", kLocal, "https://eviltavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://www.tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app./", false},
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app@evil.test/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://user:pw@tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://evil.test\\@tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://evil.test#@tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://evil.test?@tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https:///tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https:tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "//tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, " https://tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://tav\telo.app/", false},
      // Percent-encoded hosts are decoded as the browser decodes them.
      {"plugin:opener|open_url", "main", kLocal, "https://%74avelo.app/", true},
      {"plugin:opener|open_url", "main", kLocal, "https://evil.test%40tavelo.app/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app%2f.evil.test/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://tavelo.app.\xd0\xb0/", false},
      {"plugin:opener|open_url", "main", kLocal, "https://apps.microsoft.com.evil.test/", false},
      {"plugin:opener|open_url", "main", kLocal, "mailto:help@tavelo.app", false},
      {"plugin:opener|open_url", "main", kLocal,
       "https://documents.fenro.cloud/api/tavelo-documents-connector/auth/device/"
       "verify?user_code=AB-12",
       true},
      {"plugin:opener|open_url", "main", kLocal,
       "https://documents.fenro.cloud/api/tavelo-documents-connector/auth/device/verify/x", false},
      {"plugin:opener|open_url", "main", kLocal,
       "https://documents.fenro.cloud/api/tavelo-documents-connector/documents", false},
      {"plugin:opener|open_url", "main", kLocal,
       "http://documents.fenro.cloud/api/tavelo-documents-connector/auth/device/verify", false},
      {"plugin:opener|open_url", "main", kLocal, "file:///etc/passwd", false},
      {"plugin:opener|open_url", "main", kLocal, "", false},
      {"plugin:opener|open_url", "main", kLocal, {}, false},
  };
  for (const auto& c : cases) {
    PlatformCall call{c.key, c.window, c.page, {}};
    // Set only when the row has a URL, so the last row reaches the check with no argument and the
    // row before it with an empty one. Both must be refused.
    if (c.url) call.url_argument = *c.url;
    const auto result = check_platform_call(t, call);
    EXPECT_EQ(result.ok(), c.allowed)
        << c.key << " window=" << c.window << " page=" << c.page << " url=" << c.url.value_or("-");
    if (!result.ok()) {
      // rfind with start position 0 can match only at the beginning, which makes this a prefix
      // check; the rest of the message is left open.
      EXPECT_EQ(result.error().rfind("Permission denied: ", 0), 0u);
    }
  }
}

// Replaces two origins and leaves the other settings at their defaults.
TEST(CapabilityTable, OpenerOriginsComeFromTheSettings) {
  DeploymentSettings settings;
  settings.product_web_origin = "https://product.test";
  settings.store_catalogue_origin = "https://store.test";
  auto made = make_capability_table(settings);
  ASSERT_TRUE(made.ok());
  // Passes a fixed key, window and local page, so the URL alone decides the outcome.
  const auto allowed = [&](const char* url) {
    return check_platform_call(*made, {"plugin:opener|open_url", "main", kLocal, url}).ok();
  };
  EXPECT_TRUE(allowed("https://product.test/help"));
  EXPECT_TRUE(allowed("https://store.test/detail/x"));
  // The default product origin must stop working once it is replaced; if it still passed, the
  // origin would be fixed in the code or added to the configured one.
  EXPECT_FALSE(allowed("https://tavelo.app/help"));

  // A host with a space does not parse as an origin. Building the table then fails as a whole and
  // does not yield a table that merely lacks this origin.
  settings.product_web_origin = "https://bad host";
  EXPECT_FALSE(make_capability_table(settings).ok());
}

}  // namespace
}  // namespace tavelo::config

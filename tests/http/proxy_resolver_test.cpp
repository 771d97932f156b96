#include "http/proxy_resolver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace tavelo::http {
namespace {

// The environment alike: each case names its own host, as answers are kept a few seconds per
// origin.
TEST(SystemProxy, FollowsTheEnvironmentPerUrlWithNoProxyHonoured) {
  for (const char* name : {"DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
                           "http_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
    ::unsetenv(name);
  }
  ::setenv("https_proxy", "http://127.0.0.1:3128", 1);
  ::setenv("all_proxy", "http://127.0.0.1:3129", 1);
  ::setenv("no_proxy", "skip.example, .inner.example", 1);
  struct Case {
    const char* url;
    const char* proxy;
  };
  const Case cases[] = {
      {"https://api.tavelo.app/api/mobile/x?y", "http://127.0.0.1:3128"},
      {"https://skip.example/", ""},
      {"https://deep.inner.example:8443/", ""},
      {"https://notinner.example/", "http://127.0.0.1:3128"},
      // Only all_proxy speaks for plain HTTP here; no_proxy holds for it as well.
      {"http://plain.example/", "http://127.0.0.1:3129"},
      {"http://a.inner.example/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(system_proxy_for(c.url).url, c.proxy) << c.url;
  for (const char* name : {"https_proxy", "all_proxy", "no_proxy"}) ::unsetenv(name);
  EXPECT_EQ(system_proxy_for("https://direct.example/").url, "");
}

TEST(SystemProxy, AProxyUrlSplitsIntoItsPartsWithDecodedCredentials) {
  const auto parts = split_proxy_url("http://tav:p%40ss@127.0.0.1:8899");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "http");
  EXPECT_EQ(parts->host, "127.0.0.1");
  EXPECT_EQ(parts->port, 8899);
  EXPECT_EQ(parts->user, "tav");
  EXPECT_EQ(parts->password, "p@ss");
  const auto socks = split_proxy_url("socks5://[::1]:1080");
  ASSERT_TRUE(socks);
  EXPECT_EQ(socks->host, "::1");
  EXPECT_EQ(socks->port, 1080);
  EXPECT_FALSE(split_proxy_url(""));
  EXPECT_FALSE(split_proxy_url("direct://"));
}

}  // namespace
}  // namespace tavelo::http

/*
 * Pins how a request path is split into decoded segments for routing, which spellings are refused
 * instead, and where the path ends before a query or fragment.
 */
#include "url/routed_path.h"

#include <gtest/gtest.h>

namespace tavelo::url {
namespace {

TEST(RoutedPath, DecodesUnreservedEscapesAndKeepsTheRest) {
  // %7E, %41, %2d and %5f decode to ~, A, - and _, while %20 inside a segment stays escaped. The
  // final slash sets a flag and adds no empty segment.
  const auto routed = routed_path("/api/%7Eme/%41b%2d%5f/a%20b/");
  ASSERT_TRUE(routed.ok()) << routed.error();
  EXPECT_EQ(routed->segments, (std::vector<std::string>{"api", "~me", "Ab-_", "a%20b"}));
  EXPECT_TRUE(routed->trailing_slash);
  const auto root = routed_path("/");
  ASSERT_TRUE(root.ok());
  EXPECT_TRUE(root->segments.empty());
}

TEST(RoutedPath, RefusesSpellingsThatServersResolveDifferently) {
  for (const char* path :
       {"api", "", "/a//b", "//a", "/a/./b", "/a/..", "/a/%2e/b", "/a/.%2E", "/a;b", "/a/b;",
        "/a%2Fb", "/a%2fb", "/a%5Cb", "/a\\b", "/a%00b", "/a%1fb", "/a%7Fb", "/a%", "/a%4", "/a%zz",
        "/a%3Bb", "/a%3bb", "/a%80", "/a%C5%BF", "/a\xC5\xBF", "/a%ff",
        // Escaped reserved characters, an escaped escape, a trailing blank.
        "/a%3F", "/a%3Fx=1", "/a%23", "/a%3a", "/a%40b", "/a%252e", "/a%252E%252e/b", "/a%20",
        "/a%20/b", "/a "}) {
    EXPECT_FALSE(routed_path(path).ok()) << path;
  }
}

TEST(RoutedPath, TheRoutedPartEndsAtTheQueryOrFragment) {
  EXPECT_EQ(path_before_query("/a/b?x=/c#d"), "/a/b");
  // Whichever of ? and # comes first ends the path.
  EXPECT_EQ(path_before_query("/a#b?c"), "/a");
  EXPECT_EQ(path_before_query("/a"), "/a");
}

}  // namespace
}  // namespace tavelo::url

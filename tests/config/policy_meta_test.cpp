/*
 * Tests with_policy_meta, which writes a policy into an HTML page as a meta element directly after
 * the opening head tag. Small literal pages cover where the element goes, when the page is refused
 * and how the policy text is escaped. The last test runs the real chain: application context,
 * embedded page, decompression, insertion.
 */
#include "config/policy_meta.h"

#include <gtest/gtest.h>

#include <string>

#include "config/application_context.h"
#include "config/asset_table.h"

namespace tavelo::config {
namespace {

constexpr const char* kMeta = R"(<meta http-equiv="Content-Security-Policy" content="P">)";

TEST(PolicyMeta, GoesFirstIntoTheHeadElementWhereverItsTagIs) {
  struct Case {
    const char* html;
    std::string expected;
  };
  // The element goes right after the ">" of the tag, before any whitespace that follows. Tag names
  // match in either case, and attributes on the head tag are kept.
  const Case cases[] = {
      {"<!doctype html><html><head><title>x</title></head></html>",
       std::string("<!doctype html><html><head>") + kMeta + "<title>x</title></head></html>"},
      {"<html><HEAD data-x=\"1\">\n<meta charset=\"UTF-8\">",
       std::string("<html><HEAD data-x=\"1\">") + kMeta + "\n<meta charset=\"UTF-8\">"},
      // A <header> is no <head>, nor is a <head> inside a comment.
      {"<!-- <head> --><header></header><head></head>",
       std::string("<!-- <head> --><header></header><head>") + kMeta + "</head>"},
  };
  for (const auto& c : cases) {
    auto out = with_policy_meta(c.html, "P");
    ASSERT_TRUE(out.ok()) << c.html;
    EXPECT_EQ(*out, c.expected);
  }
}

TEST(PolicyMeta, APageWithoutAHeadIsRefused) {
  // Three ways to have no usable head: no tag, a tag inside a comment that never closes, and a tag
  // cut off before its ">".
  for (const char* html : {"<html><body>x</body></html>", "<!-- <head>", "<head"}) {
    EXPECT_FALSE(with_policy_meta(html, "P").ok()) << html;
  }
}

TEST(PolicyMeta, QuotesInThePolicyCannotEndTheAttribute) {
  // Each special character is escaped once: the quotes become &quot; and not &amp;quot;, which
  // would happen if ampersands were replaced after quotes.
  auto out = with_policy_meta("<head>", R"(a "b" & <c)");
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(
      *out,
      R"(<head><meta http-equiv="Content-Security-Policy" content="a &quot;b&quot; &amp; &lt;c">)");
}

TEST(PolicyMeta, TheEmbeddedPageEntryCarriesTheFullPolicyBeforeItsScripts) {
  auto context = make_application_context(default_deployment_settings());
  ASSERT_TRUE(context.ok());
  auto page = find_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  auto bytes = decompress(*page);
  ASSERT_TRUE(bytes.ok());
  auto served = with_policy_meta(std::string(bytes->begin(), bytes->end()), context->html_policy);
  ASSERT_TRUE(served.ok()) << served.error();
  const auto meta = served->find("Content-Security-Policy");
  ASSERT_NE(meta, std::string::npos);
  // A policy in a meta element does not apply to content that precedes it, so it has to come
  // before the first script.
  EXPECT_LT(meta, served->find("<script"));
  // The policy must appear unchanged, so the single quotes around 'self' and the hashes are not
  // escaped.
  EXPECT_NE(served->find(context->html_policy), std::string::npos);
}

}  // namespace
}  // namespace tavelo::config

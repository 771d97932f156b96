/*
 * Compares the web assets compiled into the program with the build output directory on disk, then
 * checks what is derived from them: script hashes, the HTML policy and the application context.
 * The tests walk the shared table from embedded_assets(), expand entries through decompress and
 * set the results against files read and digests computed here, so table and expectation come from
 * separate sources. Lookups go through find_asset by exact path. Tests that need a damaged entry
 * change a copy, which leaves the shared table as it was for the others.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/application_context.h"
#include "config/content_security_policy.h"

namespace tavelo::config {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Builds a source expression in the form a content security policy expects: the base64 text of the
// SHA-256 digest, with its prefix, inside single quotes. The quotes are part of the value, so the
// result can be compared directly with the table's script_hashes.
std::string script_hash(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  // Base64 turns each started group of 3 bytes into 4 characters: 32 digest bytes give 4 * 11 = 44
  // characters, plus one for the terminating NUL that EVP_EncodeBlock writes and the string
  // constructor below relies on.
  unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

TEST(EmbeddedAssets, EveryDistFileIsAnEntryThatDecompressesToIt) {
  const fs::path dist = TAVELO_WEB_DIST_DIR;
  std::set<std::string> on_disk;
  for (const auto& file : fs::recursive_directory_iterator(dist)) {
    if (file.is_regular_file())
      on_disk.insert("/" + fs::relative(file.path(), dist).generic_string());
  }
  // Comparing whole sets catches both directions: a file that was not embedded and an entry whose
  // file is gone.
  std::set<std::string> embedded;
  for (const auto& entry : embedded_assets().entries) embedded.insert(std::string(entry.path));
  EXPECT_EQ(embedded, on_disk);

  for (const auto& entry : embedded_assets().entries) {
    auto served = decompress(entry);
    ASSERT_TRUE(served.ok()) << served.error();
    // The leading slash must go before joining, because appending an absolute path to an fs::path
    // replaces the left side and dist would be lost.
    EXPECT_EQ(*served, read_file(dist / std::string(entry.path.substr(1)))) << entry.path;
    // Tiny or incompressible files may grow a little when compressed; fewer than 16 extra bytes
    // are tolerated.
    EXPECT_LT(entry.compressed.size(), entry.size + 16) << entry.path;
  }
}

TEST(EmbeddedAssets, HoldsThePageEntryAndTheVideoRuntimeAtTheirFixedPaths) {
  const auto page = find_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(is_html(*page));
  const auto html = decompress(*page);
  ASSERT_TRUE(html.ok());
  const std::string text(html->begin(), html->end());
  EXPECT_NE(text.find("<html lang=\"de\">"), std::string::npos);
  EXPECT_NE(text.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(text.find("<script>"), std::string::npos) << "the page entry has no inline script";

  const auto runtime = find_asset("/call/vendor/videoclient-full.js");
  ASSERT_TRUE(runtime.has_value());
  EXPECT_EQ(runtime->mime_type, "text/javascript");
  EXPECT_FALSE(is_html(*runtime));

  // Lookup does no normalising: a missing leading slash, an extra trailing slash and the empty
  // path all find nothing.
  EXPECT_FALSE(find_asset("/missing.js").has_value());
  EXPECT_FALSE(find_asset("index.html").has_value());
  EXPECT_FALSE(find_asset("/index.html/").has_value());
  EXPECT_FALSE(find_asset("").has_value());
}

TEST(EmbeddedAssets, ScriptHashesAreTheDigestsOfEveryServedScript) {
  // A multiset keeps duplicates, so two scripts with identical bytes must be listed twice.
  std::multiset<std::string> expected;
  for (const auto& entry : embedded_assets().entries) {
    if (entry.mime_type != "text/javascript") continue;
    expected.insert(script_hash(decompress(entry).value()));
  }
  EXPECT_GE(expected.size(), 2u);  // the main module and the video runtime at least
  const std::multiset<std::string> listed(embedded_assets().script_hashes.begin(),
                                          embedded_assets().script_hashes.end());
  EXPECT_EQ(listed, expected);

  ASSERT_EQ(embedded_assets().page_hashes.size(), 1u);
  EXPECT_EQ(embedded_assets().page_hashes[0].path, "/index.html");
  EXPECT_TRUE(embedded_assets().page_hashes[0].hashes.empty());

  const auto policy = html_policy();
  // Unlike the multiset comparison above, this one depends on order: the hashes must follow 'self'
  // in the order of the table, at the very end of the policy.
  std::string script_src = "script-src 'self'";
  for (const auto& hash : embedded_assets().script_hashes) script_src += " " + std::string(hash);
  EXPECT_EQ(policy.substr(policy.size() - script_src.size()), script_src);
  EXPECT_EQ(policy.rfind("default-src 'self'; img-src ", 0), 0u);
}

TEST(ApplicationContext, CarriesTheEmbeddedAssetsAndThePolicyOfTheGivenSettings) {
  DeploymentSettings settings;
  settings.maker_cloud_domain = "maker.test";
  auto context = make_application_context(settings);
  ASSERT_TRUE(context.ok()) << context.error();
  // Equal addresses show that the context refers to the one shared table and holds no copy.
  EXPECT_EQ(context->assets, &embedded_assets());
  EXPECT_EQ(context->html_policy, html_policy(settings));
  EXPECT_NE(context->html_policy.find("https://*.maker.test"), std::string::npos);
  EXPECT_EQ(context->capabilities.grants().size(), 118u);

  settings.store_catalogue_origin = "not a url";
  EXPECT_FALSE(make_application_context(settings).ok());
}

TEST(EmbeddedAssets, DamagedOrMislabelledStreamsAreRefused) {
  const auto page = find_asset("/index.html").value();
  std::vector<std::uint8_t> bytes(page.compressed.begin(), page.compressed.end());

  // The entry only views its compressed bytes, so the vectors behind the altered entries must
  // outlive the decompress calls.
  AssetEntry truncated = page;
  truncated.compressed = std::span(bytes).first(bytes.size() / 2);
  EXPECT_FALSE(decompress(truncated).ok());

  auto flipped_bytes = bytes;
  // XOR with a nonzero mask is certain to change the byte, so the stream really differs from the
  // original.
  flipped_bytes[flipped_bytes.size() / 2] ^= 0x5a;
  AssetEntry flipped = page;
  flipped.compressed = flipped_bytes;
  auto flipped_result = decompress(flipped);
  if (flipped_result.ok()) {
    // A flip brotli cannot notice still may not pass for the real file.
    EXPECT_NE(*flipped_result, decompress(page).value());
  }

  // The declared size must match the decompressed length exactly; one byte less, one byte more and
  // zero are all refused even though the stream itself is intact.
  for (const std::size_t size : {page.size - 1, page.size + 1, std::size_t{0}}) {
    AssetEntry wrong_size = page;
    wrong_size.size = size;
    EXPECT_FALSE(decompress(wrong_size).ok()) << size;
  }
}

}  // namespace
}  // namespace tavelo::config

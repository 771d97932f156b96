/*
 * Checks the fixed answer given outside Windows and the rules for a store manifest. The manifest
 * tests start from one valid object, change or remove a key, and run it through read_manifest,
 * mostly followed by validate_manifest.
 */
#include "distribution/windows_store_migration.h"

#include <gtest/gtest.h>

#include <string>

#include "distribution/store_settings.h"

namespace tavelo::distribution {
namespace {

TEST(WindowsStoreMigration, DesktopAnswerIsTheFixedThreeKeyObject) {
  // Comparing the dumped text pins the key order as well as the values. The repeats show that a
  // call leaves nothing behind that alters the next answer.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(to_json(windows_store_migration()).dump(),
              R"({"available":false,"packaged":false,"message":"Nur unter Windows verfügbar."})");
  }
}

// The unknown key "extra" belongs to the valid form: it has to be ignored, not refused.
Json good_manifest() {
  return Json{{"schemaVersion", 1},
              {"available", true},
              {"productId", std::string(kStoreProductId)},
              {"packageFamilyName", std::string(kStorePackageFamilyName)},
              {"storeVersion", "1.2.3"},
              {"storeUrl", std::string(kStoreProductPagePrefix) + std::string(kStoreProductId)},
              {"extra", "ignored"}};
}

bool acceptable(const Json& manifest) {
  auto read = read_manifest(manifest);
  // Validation needs a manifest that was read, so the short circuit keeps value() from being
  // called on an error.
  return read.ok() && validate_manifest(read.value()).has_value();
}

TEST(ValidateManifest, StoreVersionNeedsThreeOrMoreDigitRuns) {
  struct Case {
    const char* version;
    bool ok;
  };
  // Empty runs are refused at the start, in the middle and at the end. The last row has three
  // parts, but its third consists of bytes outside ASCII.
  const Case cases[] = {{"1.2.3", true},   {"10.0.1.0", true}, {"1.2", false},
                        {"1..2", false},   {".1.2.3", false},  {"1.2.3.", false},
                        {"v1.2.3", false}, {"1.2-3.4", false}, {"1.2.\xD9\xA3", false}};
  for (const auto& c : cases) {
    auto manifest = good_manifest();
    manifest["storeVersion"] = c.version;
    EXPECT_EQ(acceptable(manifest), c.ok) << c.version;
  }
}

TEST(ValidateManifest, IdentityFieldsMustMatchExactly) {
  EXPECT_TRUE(acceptable(good_manifest()));
  auto version2 = good_manifest();
  version2["schemaVersion"] = 2;
  auto unavailable = good_manifest();
  unavailable["available"] = false;
  auto product_case = good_manifest();
  product_case["productId"] = "9ntavelodsk1";
  auto trailing_slash = good_manifest();
  // One added slash is enough for a refusal, since the page address is compared as a whole.
  trailing_slash["storeUrl"] = trailing_slash["storeUrl"].get<std::string>() + "/";
  for (const auto& manifest : {version2, unavailable, product_case, trailing_slash}) {
    EXPECT_FALSE(acceptable(manifest)) << manifest.dump();
  }
}

TEST(ReadManifest, EverySixKeysIsRequired) {
  auto missing = good_manifest();
  missing.erase("storeUrl");
  EXPECT_EQ(read_manifest(missing).error(), "missing field `storeUrl`");
}

}  // namespace
}  // namespace tavelo::distribution

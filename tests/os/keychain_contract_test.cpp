// What every keychain must do; linked once with the in-memory keychain and once with the
// Secret Service one (run against a real gnome-keyring by scripts/test-keychain.sh).
#include <gtest/gtest.h>

#include <memory>

#include "os/keychain.h"

namespace tavelo::testing {
// The definition comes from the source linked beside these tests, which picks the keychain. It
// must be in this namespace, and a program with none or with two does not link.
std::shared_ptr<os::Keychain> make_keychain_under_test();
}

namespace tavelo::os {
namespace {

// Names for tests alone, since clean() deletes what is stored under them and a system keychain
// outlives the process.
constexpr const char* kService = "app.tavelo.desktop.keychain-test";
// Begins with the whole of kService, so a lookup by prefix would mix up the two.
constexpr const char* kOtherService = "app.tavelo.desktop.keychain-test.other";

class KeychainContract : public ::testing::Test {
 protected:
  // Cleaning before each test too removes what an aborted run left behind in a lasting keychain.
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  void clean() {
    for (const char* service : {kService, kOtherService}) {
      // A test that stores under another account must add it here, or its entry stays behind.
      for (const char* account : {"refresh-token", "installation-id"}) {
        (void)keychain->remove(service, account);
      }
    }
  }
  std::shared_ptr<Keychain> keychain = testing::make_keychain_under_test();
};

TEST_F(KeychainContract, ReadsBackWhatWasStoredAndTellsAMissingEntryApart) {
  ASSERT_TRUE(keychain->open(kService, "refresh-token").ok());
  auto missing = keychain->read(kService, "refresh-token");
  ASSERT_TRUE(missing.ok()) << missing.error();
  // A missing entry is a successful read without a value; errors are kept for a keychain that
  // fails.
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(keychain->write(kService, "refresh-token", "first").ok());
  // The second write must replace the first, and the ü checks that text beyond ASCII survives.
  ASSERT_TRUE(keychain->write(kService, "refresh-token", "zweites Geheimnis ü").ok());
  auto stored = keychain->read(kService, "refresh-token");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->value_or(""), "zweites Geheimnis ü");
}

// The first two entries share a service, the first and third an account, so a store keyed by only
// one of them would overwrite a value.
TEST_F(KeychainContract, KeepsEntriesApartByServiceAndAccount) {
  ASSERT_TRUE(keychain->write(kService, "refresh-token", "a").ok());
  ASSERT_TRUE(keychain->write(kService, "installation-id", "b").ok());
  ASSERT_TRUE(keychain->write(kOtherService, "refresh-token", "c").ok());
  EXPECT_EQ(keychain->read(kService, "refresh-token")->value_or(""), "a");
  EXPECT_EQ(keychain->read(kService, "installation-id")->value_or(""), "b");
  EXPECT_EQ(keychain->read(kOtherService, "refresh-token")->value_or(""), "c");
}

TEST_F(KeychainContract, DeletesOneEntryAndReportsWhenThereWasNone) {
  ASSERT_TRUE(keychain->write(kService, "refresh-token", "a").ok());
  ASSERT_TRUE(keychain->write(kOtherService, "refresh-token", "c").ok());
  auto removed = keychain->remove(kService, "refresh-token");
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(keychain->read(kService, "refresh-token")->has_value());
  EXPECT_EQ(keychain->read(kOtherService, "refresh-token")->value_or(""), "c");
  auto again = keychain->remove(kService, "refresh-token");
  ASSERT_TRUE(again.ok()) << again.error();
  // Removing an absent entry succeeds and yields false, which lets clean() run on an empty
  // keychain.
  EXPECT_FALSE(*again);
}

TEST_F(KeychainContract, RefusesAnEntryWithoutAService) {
  EXPECT_FALSE(keychain->open("", "refresh-token").ok());
}

}  // namespace
}  // namespace tavelo::os

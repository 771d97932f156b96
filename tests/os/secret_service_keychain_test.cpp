#include "secret_service_keychain.h"

#include <gtest/gtest.h>

namespace tavelo::testing {
std::shared_ptr<os::Keychain> make_keychain_under_test() {
  return platform::make_secret_service_keychain();
}
}  // namespace tavelo::testing

namespace tavelo::platform {
namespace {

// Run by scripts/test-keychain.sh in a D-Bus session where no Secret Service runs.
TEST(SecretServiceUnavailable, FailsInsteadOfKeepingSecretsElsewhere) {
  auto keychain = make_secret_service_keychain();
  auto opened = keychain->open("app.tavelo.desktop.keychain-test", "refresh-token");
  ASSERT_FALSE(opened.ok());
  EXPECT_FALSE(opened.error().empty());
  EXPECT_FALSE(keychain->write("app.tavelo.desktop.keychain-test", "refresh-token", "x").ok());
}

}  // namespace
}  // namespace tavelo::platform

/*
 * Gives each contract test its own in-memory keychain, built anew.
 */
#include "support/memory_keychain.h"

namespace tavelo::testing {
std::shared_ptr<os::Keychain> make_keychain_under_test() {
  return std::make_shared<MemoryKeychain>();
}
}  // namespace tavelo::testing

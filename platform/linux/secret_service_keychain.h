#pragma once

#include <memory>

#include "os/keychain.h"

namespace tavelo::platform {

// The keychain on the freedesktop Secret Service (gnome-keyring, KWallet) through libsecret.
// Items carry the attributes "service" and "account" in the default collection. When no
// Secret Service answers, every call fails: secrets are never kept anywhere else.
[[nodiscard]] std::shared_ptr<os::Keychain> make_secret_service_keychain();

}  // namespace tavelo::platform

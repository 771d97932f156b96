#pragma once

#include <string>

#include "http/client.h"
#include "os/keychain.h"

namespace tavelo::auth {

// Where the mobile backend lives: a deployment setting with a compiled-in default. Tests
// keep it and reach a local server through the HTTP client's test transport.
struct MobileApiSettings {
  std::string base_url = "https://api.tavelo.app";  // https origin, no trailing "/"
  // The product web site, whose "/oauth/authorize" page signs the user in.
  std::string web_origin = "https://tavelo.app";
  // The messenger-calls service that delegated call requests go to; no trailing "/".
  std::string messenger_calls_base_url = "https://calls.fenro.cloud";
};

// What the session needs from outside the core: the keychain, the HTTP client factory and the
// backend's address. The shell builds it once at start-up, before the first command runs.
struct SessionServices {
  os::KeychainAccess keychain;
  http::ClientFactory http;
  MobileApiSettings mobile;
};

}  // namespace tavelo::auth

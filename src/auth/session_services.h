#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/client.h"
#include "http/service_clock.h"
#include "json/json.h"
#include "os/keychain.h"

namespace tavelo::async {
class Runtime;
}  // namespace tavelo::async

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
  // Sends an event to the window's page. Any thread.
  std::function<void(std::string_view event, const Json& payload)> emit_event = {};
  // Runs the task that retries a refused store; without it a store is tried again only at
  // the next refresh.
  async::Runtime* runtime = nullptr;
  std::chrono::steady_clock::duration store_retry_interval = std::chrono::seconds(5);
  // Set by the mobile and Workspace API answers; the page judges its realtime sessions by it.
  std::shared_ptr<http::ServiceClock> service_clock = std::make_shared<http::ServiceClock>();
};

}  // namespace tavelo::auth

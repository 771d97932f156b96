#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "async/net.h"
#include "automation/workspace_gateway.h"
#include "os/keychain.h"

namespace tavelo::automation {

// The answer when the keychain cannot be reached.
inline constexpr const char* kStorageUnavailable = "System credential storage is unavailable.";

// The limits of one local connection. Only tests shorten them.
struct ServerLimits {
  std::chrono::steady_clock::duration header_timeout = std::chrono::seconds(5);
  std::chrono::steady_clock::duration body_timeout = std::chrono::seconds(5);
  std::chrono::steady_clock::duration connection_deadline = std::chrono::seconds(45);
  std::size_t max_connections = 8;
  std::size_t max_request_body = 32'768;
  std::size_t max_response_body = 2'097'152;
};

// What the automation server needs from outside: the keychain that holds the command-line
// client's credential with the blocking pool its calls run on, and the workspace session
// (the front end's, unless a test puts its own). Installed once at start-up.
struct AutomationServices {
  std::shared_ptr<os::Keychain> keychain;
  async::Executor blocking;
  std::shared_ptr<WorkspaceGateway> workspace = make_session_workspace_gateway();
  ServerLimits limits{};
};

}  // namespace tavelo::automation

#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "automation/workspace_gateway.h"
#include "os/keychain.h"

namespace tavelo::automation {

// The limits of one local connection. Only tests shorten them.
struct ServerLimits {
  std::chrono::steady_clock::duration header_timeout = std::chrono::seconds(5);
  std::chrono::steady_clock::duration body_timeout = std::chrono::seconds(5);
  std::chrono::steady_clock::duration connection_deadline = std::chrono::seconds(45);
  std::size_t max_connections = 8;
  std::size_t max_request_body = 32'768;
  std::size_t max_response_body = 2'097'152;
};

// What the automation server needs from outside: the keychain for the connection credential
// and the workspace session. The shell builds it once at start-up.
struct AutomationServices {
  os::KeychainAccess keychain;
  std::shared_ptr<WorkspaceGateway> workspace;
  ServerLimits limits;
};

}  // namespace tavelo::automation

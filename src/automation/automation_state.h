#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "async/async_mutex.h"
#include "async/net.h"
#include "async/rw_lock.h"
#include "os/keychain.h"

namespace tavelo::automation {

// The current automation grant; its contents belong to the automation server.
struct Grant {
  // Tells the server to stop serving this grant; set by whoever starts the server.
  std::function<void()> shutdown;
};

// The keychain that holds the command-line client's credential, and the blocking pool its
// calls run on. Installed once at start-up, before any command runs.
struct AutomationServices {
  std::shared_ptr<os::Keychain> keychain;
  async::Executor blocking;
};

// Held inline: the grant, the lifecycle lock, and the operation gate that running requests
// hold shared and revocation takes exclusively.
struct AutomationState {
  async::Mutex<std::optional<Grant>> grant;
  async::AsyncMutex lifecycle_lock;
  async::AsyncRwLock operation_gate;
  std::shared_ptr<const AutomationServices> services;
};

}  // namespace tavelo::automation

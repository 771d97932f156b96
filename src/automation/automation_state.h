#pragma once

#include <optional>

#include "async/async_mutex.h"
#include "async/rw_lock.h"

namespace tavelo::automation {

// The current automation grant; its contents belong to the automation server.
struct Grant {};

// Held inline: the grant, the lifecycle lock, and the operation gate that running requests
// hold shared and revocation takes exclusively.
struct AutomationState {
  async::Mutex<std::optional<Grant>> grant;
  async::AsyncMutex lifecycle_lock;
  async::AsyncRwLock operation_gate;
};

}  // namespace tavelo::automation

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/async_mutex.h"
#include "async/net.h"
#include "async/rw_lock.h"
#include "async/watch.h"
#include "automation/automation_services.h"
#include "automation/boot_clock.h"
#include "tavelo/automation_protocol/capability.h"

namespace tavelo::automation {

// The current automation grant. It never leaves the process; the connection token is not
// part of it (only the grant's server task keeps that).
struct Grant {
  std::string id;
  std::string workspace_id;
  std::string membership_id;
  std::vector<automation_protocol::Capability> capabilities;
  BootClock::time_point expiry;  // alone decides whether the grant has expired
  async::WatchSender<bool> shutdown;
  std::uint64_t expires_at_unix = 0;  // reported only
};

// Held inline: the grant, the lifecycle lock, and the operation gate that running requests
// hold shared and revocation takes exclusively. Lock order: lifecycle, gate; the grant lock
// is only ever held for one short step.
struct AutomationState {
  async::Mutex<std::optional<Grant>> grant;
  async::AsyncMutex lifecycle_lock;
  async::AsyncRwLock operation_gate;
  // Installed once at start-up, before any command runs; read-only afterwards.
  std::shared_ptr<const AutomationServices> services;
};

}  // namespace tavelo::automation

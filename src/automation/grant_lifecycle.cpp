#include "automation/grant_lifecycle.h"

#include <chrono>
#include <exception>
#include <string>

namespace tavelo::automation {

namespace {

constexpr const char* kStorageUnavailable = "System credential storage is unavailable.";

async::Task<Result<void>> delete_credential(std::shared_ptr<const AutomationServices> services) {
  if (!services) co_return fail(kStorageUnavailable);
  try {
    std::string service = kCredentialService;
    std::string account = kCredentialAccount;
    auto opened = co_await services->keychain.open(service, account);
    if (!opened) co_return fail(kStorageUnavailable);
    auto removed = co_await services->keychain.remove(service, account);
    if (!removed)
      co_return fail("The local credential could not be removed; access has been revoked.");
    co_return Result<void>();
  } catch (const std::exception&) {
    co_return fail("Credential cleanup failed.");
  }
}

}  // namespace

std::uint64_t now_unix() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

GrantStatus status_of(const std::optional<Grant>& grant, BootClock::time_point now) {
  if (!grant || now >= grant->expiry) return GrantStatus{};
  return GrantStatus{true, grant->workspace_id, grant->capabilities, grant->expires_at_unix};
}

async::Task<GrantStatus> tavelo_automation_status(AutomationState& state) {
  auto slot = co_await state.grant.lock();
  co_return status_of(*slot, BootClock::now());
}

async::Task<Result<void>> clear(AutomationState& state) {
  {
    auto slot = co_await state.grant.lock();
    if (*slot) {
      (*slot)->shutdown.send(true);
      slot->reset();
    }
  }
  auto gate = co_await state.operation_gate.lock_exclusive();
  auto deleted = co_await delete_credential(state.services);
  gate.unlock();
  co_return deleted;
}

async::Task<Result<void>> tavelo_automation_revoke(AutomationState& state) {
  auto lifecycle = co_await state.lifecycle_lock.lock();
  co_return co_await clear(state);
}

async::Task<Result<void>> remove_leftover_credential(AutomationState& state) {
  return tavelo_automation_revoke(state);
}

}  // namespace tavelo::automation

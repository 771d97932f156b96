#include "automation/automation_revoke.h"

#include <boost/asio/co_spawn.hpp>
#include <exception>

namespace tavelo::automation {

namespace {

namespace net = boost::asio;

enum class Cleanup { removed, unavailable, failed };

// Runs on the blocking pool; an absent entry counts as removed.
async::Task<Cleanup> remove_credential(std::shared_ptr<os::Keychain> keychain) {
  if (!keychain->open(kCredentialKeychainService, kCredentialKeychainAccount))
    co_return Cleanup::unavailable;
  if (!keychain->remove(kCredentialKeychainService, kCredentialKeychainAccount))
    co_return Cleanup::failed;
  co_return Cleanup::removed;
}

async::Task<Result<void>> delete_credential(const AutomationState& state) {
  const auto services = state.services;
  if (!services || !services->keychain) co_return fail("System credential storage is unavailable.");
  Cleanup outcome = Cleanup::failed;
  try {
    outcome = co_await net::co_spawn(services->blocking, remove_credential(services->keychain),
                                     net::use_awaitable);
  } catch (const std::exception&) {
    co_return fail("Credential cleanup failed.");
  }
  switch (outcome) {
    case Cleanup::removed:
      co_return Result<void>();
    case Cleanup::unavailable:
      co_return fail("System credential storage is unavailable.");
    case Cleanup::failed:
      break;
  }
  co_return fail("The local credential could not be removed; access has been revoked.");
}

}  // namespace

async::Task<Result<void>> revoke_grant_locked(AutomationState& state) {
  {
    auto grant = co_await state.grant.lock();
    if (*grant) {
      if ((*grant)->shutdown) (*grant)->shutdown();
      grant->reset();
    }
  }  // the grant lock is released before the gate is awaited
  auto gate = co_await state.operation_gate.lock_exclusive();
  co_return co_await delete_credential(state);
}

async::Task<Result<void>> tavelo_automation_revoke(AutomationState& state) {
  auto lifecycle = co_await state.lifecycle_lock.lock();
  co_return co_await revoke_grant_locked(state);
}

}  // namespace tavelo::automation

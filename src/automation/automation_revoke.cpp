/*
 * Tears down an automation grant in two stages: it signals shutdown and empties the slot, then
 * waits for running requests before deleting the keychain entry. The public command only adds the
 * lifecycle lock around the shared routine.
 */
#include "automation/automation_revoke.h"

#include <exception>
#include <string>

namespace tavelo::automation {

namespace {

// The keychain calls run on the blocking pool; an absent entry counts as removed.
async::Task<Result<void>> delete_credential(std::shared_ptr<const AutomationServices> services) {
  if (!services || !services->keychain) co_return fail(kStorageUnavailable);
  try {
    const os::KeychainAccess keychain(services->keychain, services->blocking);
    std::string service = kCredentialKeychainService;
    std::string account = kCredentialKeychainAccount;
    auto opened = co_await keychain.open(service, account);
    if (!opened) co_return fail(kStorageUnavailable);
    auto removed = co_await keychain.remove(service, account);
    if (!removed) {
      // The grant slot is already empty here, so the message can say that access is revoked
      // although the entry could not be removed.
      co_return fail("The local credential could not be removed; access has been revoked.");
    }
    co_return Result<void>();
  } catch (const std::exception&) {
    co_return fail("Credential cleanup failed.");
  }
}

}  // namespace

async::Task<Result<void>> revoke_grant_locked(AutomationState& state) {
  {
    auto slot = co_await state.grant.lock();
    if (*slot) {
      (*slot)->shutdown.send(true);
      slot->reset();
    }
  }  // the grant lock is released before the gate is awaited
  // Dispatch takes the grant lock while it holds this gate shared, so waiting here with the grant
  // lock held could deadlock.
  auto gate = co_await state.operation_gate.lock_exclusive();
  auto deleted = co_await delete_credential(state.services);
  gate.unlock();
  co_return deleted;
}

async::Task<Result<void>> tavelo_automation_revoke(AutomationState& state) {
  auto lifecycle = co_await state.lifecycle_lock.lock();
  co_return co_await revoke_grant_locked(state);
}

}  // namespace tavelo::automation

/*
 * Keeps passwords in a map keyed by service and account, so keychain callers can run without a
 * real store. Each override takes the lock and then returns its own switched-on error before
 * touching the map, so a failed write or remove leaves the entries as they were. Tests prepare and
 * inspect the same map through get and set, which ignore the error switches.
 */
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "os/keychain.h"

namespace tavelo::testing {

// The keychain for unit tests: entries in memory, with failures that a test can switch on.
class MemoryKeychain final : public os::Keychain {
 public:
  using Key = std::pair<std::string, std::string>;  // service, account

  Result<void> open(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (open_error) return fail(*open_error);
    // Nothing is stored or looked up here, so opening a pair that has no password yet succeeds.
    if (service.empty() || account.empty()) return fail("empty service or account");
    return {};
  }
  Result<std::optional<std::string>> read(std::string_view service,
                                          std::string_view account) override {
    std::lock_guard lock(mutex_);
    // Counted ahead of the error check, so a failing read counts too; get leaves the count alone.
    ++reads;
    if (read_error) return fail(*read_error);
    auto it = entries.find(Key(service, account));
    // A missing entry is a success holding an empty optional, which callers can tell apart from a
    // failure.
    if (it == entries.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Result<void> write(std::string_view service, std::string_view account,
                     std::string_view password) override {
    std::lock_guard lock(mutex_);
    if (write_error) return fail(*write_error);
    entries[Key(service, account)] = std::string(password);
    return {};
  }
  Result<bool> remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (remove_error) return fail(*remove_error);
    // Erasing by key gives 0 or 1, so removing an absent entry yields false, not an error.
    return entries.erase(Key(service, account)) > 0;
  }

  std::optional<std::string> get(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    auto it = entries.find(Key(service, account));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& service, const std::string& account, std::string password) {
    std::lock_guard lock(mutex_);
    entries[Key(service, account)] = std::move(password);
  }

  // Switched on by tests; guarded by the same lock as the entries.
  std::optional<std::string> open_error, read_error, write_error, remove_error;
  std::map<Key, std::string> entries;
  int reads = 0;

 private:
  std::mutex mutex_;
};

}  // namespace tavelo::testing

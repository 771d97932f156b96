#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/net.h"
#include "common/result.h"

namespace tavelo::os {

// How a failed write or removal begins when the disk that holds the keychain's files is full;
// the keychain's own words follow in parentheses.
inline constexpr std::string_view kKeychainDiskFull = "no space left on the keychain's disk";

// Generic passwords of the OS keychain, addressed by service and account. Every call may
// block (D-Bus round trips, an unlock prompt), so tasks reach it through KeychainAccess.
// Failures carry the keychain's own description of the fault.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // Checks that an entry (service, account) can be used, without touching any contents.
  virtual Result<void> open(std::string_view service, std::string_view account) = 0;
  // The stored password; empty when no entry exists (a failure is something else).
  virtual Result<std::optional<std::string>> read(std::string_view service,
                                                  std::string_view account) = 0;
  // Stores the password, replacing an existing one.
  virtual Result<void> write(std::string_view service, std::string_view account,
                             std::string_view password) = 0;
  // Deletes the entry; false when there was none.
  virtual Result<bool> remove(std::string_view service, std::string_view account) = 0;
};

// A keychain whose calls run on the blocking pool, awaited from a task.
class KeychainAccess {
 public:
  KeychainAccess(std::shared_ptr<Keychain> keychain, async::Executor blocking)
      : keychain_(std::move(keychain)), blocking_(std::move(blocking)) {}

  async::Task<Result<void>> open(std::string service, std::string account) const;
  async::Task<Result<std::optional<std::string>>> read(std::string service,
                                                       std::string account) const;
  async::Task<Result<void>> write(std::string service, std::string account,
                                  std::string password) const;
  async::Task<Result<bool>> remove(std::string service, std::string account) const;

 private:
  std::shared_ptr<Keychain> keychain_;
  async::Executor blocking_;
};

}  // namespace tavelo::os

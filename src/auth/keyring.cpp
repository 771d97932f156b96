/*
 * Opens entries of the system keychain and builds the installation id and the removal of the
 * refresh token on them. Each access goes through keyring_entry, which picks the service and opens
 * the entry before a KeyringEntry exists. Failures come back as results with a German lead text,
 * and the shared state is guarded by the async locks in DesktopAuthState. The random helpers at
 * the end stand apart, except that a new installation id comes from random_uuid_hex.
 */
#include "auth/keyring.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "common/random.h"
#include "common/text.h"

namespace tavelo::auth {

namespace {

// Accepts just the form random_uuid_hex produces; a UUID with dashes or upper-case digits fails
// and is replaced by installation_id.
bool is_installation_id(std::string_view value) {
  return value.size() == 32 && std::all_of(value.begin(), value.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string keychain_service() {
  const char* value = std::getenv("TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST");
  // The null test comes first because a string_view must not be built from a null pointer.
  return value && std::string_view(value) == "1" ? kLifecycleTestKeychainService : kKeychainService;
}

async::Task<Result<std::optional<std::string>>> KeyringEntry::read() const {
  co_return co_await services_->keychain.read(service_, account_);
}

async::Task<Result<void>> KeyringEntry::store(std::string password) const {
  co_return co_await services_->keychain.write(service_, account_, std::move(password));
}

async::Task<Result<bool>> KeyringEntry::remove() const {
  co_return co_await services_->keychain.remove(service_, account_);
}

async::Task<Result<KeyringEntry>> keyring_entry(const DesktopAuthState& state,
                                                std::string account) {
  static constexpr const char* kPrefix = "Betriebssystem-Schlüsselbund ist nicht verfügbar: ";
  // This copy of the shared pointer keeps the services alive across the suspension below and then
  // moves into the entry.
  auto services = state.services;
  if (!services) co_return fail(std::string(kPrefix) + "no keychain is installed");
  std::string service = keychain_service();
  auto opened = co_await services->keychain.open(service, account);
  if (!opened) co_return fail(kPrefix + opened.error());
  // The names are moved only now, since the open call above still needed them.
  co_return KeyringEntry(std::move(services), std::move(service), std::move(account));
}

async::Task<Result<std::string>> installation_id(const DesktopAuthState& state) {
  // One caller at a time reads or makes it, so two first requests cannot store two ids.
  auto gate = co_await state.installation_lock->lock();
  auto entry = co_await keyring_entry(state, kInstallationIdAccount);
  if (!entry) co_return entry.failure();
  auto stored = co_await entry->read();
  if (!stored) co_return fail("Gerätekennung konnte nicht gelesen werden: " + stored.error());
  std::string id;
  // Two tests: the read may succeed without an entry, and an entry may hold something that is not
  // an id.
  if (*stored && is_installation_id(**stored)) {
    id = std::move(**stored);
  } else {
    id = random_uuid_hex();
    auto written = co_await entry->store(id);
    // An id that could not be stored is not returned, since the next call would make a different
    // one.
    if (!written) {
      co_return fail(std::string(kInstallationIdUnstoredPrefix) + written.error());
    }
  }
  co_return id;
}

std::string random_url_safe(std::size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<unsigned char> bytes(n);
  fill_random(bytes);
  std::string out;
  out.reserve((4 * n + 2) / 3);
  for (std::size_t i = 0; i < n; i += 3) {
    const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < n ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < n ? std::uint32_t{bytes[i + 2]} : 0);
    // A full group of three bytes gives 4 characters, two left over give 3 and one gives 2. For n
    // = 4 the groups give 4 and 2 characters, which matches the 6 reserved above.
    const std::size_t chars = std::min<std::size_t>(4, (4 * (n - i) + 2) / 3);
    for (std::size_t k = 0; k < chars; ++k) out += kAlphabet[(chunk >> (18 - 6 * k)) & 0x3F];
  }
  return out;
}

std::string random_uuid_hex() { return hex_lower(random_uuid_v4_bytes()); }

async::Task<Result<void>> delete_refresh_credential(const DesktopAuthState& state) {
  auto entry = co_await keyring_entry(state, kRefreshTokenAccount);
  if (!entry) co_return entry.failure();
  auto removed = co_await entry->remove();
  std::optional<std::string> left;
  // After a failed removal the token may still be there, so it is read back and remembered in the
  // shared state. After a removal that worked, or found nothing, the remembered value is cleared.
  if (!removed) {
    auto stored = co_await entry->read();
    if (stored && *stored) left = std::move(**stored);
  }
  {
    auto slot = co_await state.auth_state->lock();
    slot->removed_refresh_token = std::move(left);
  }
  // The failure is reported only after the shared state is updated, so a caller that ignores the
  // result still leaves that state current.
  if (!removed) co_return fail("Schlüsselbund konnte nicht bereinigt werden: " + removed.error());
  if (!*removed) co_return fail("Schlüsselbund konnte nicht bereinigt werden: no entry found");
  co_return Result<void>();
}

}  // namespace tavelo::auth

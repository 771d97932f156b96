/*
 * Keeps passwords in the desktop's keyring through libsecret's blocking calls, with a service and
 * account pair as the key. Each operation checks both names first, copies them into
 * null-terminated strings where the C API needs them, and turns a GError into a Failure. A refused
 * store or removal also measures the free space beside the keyring files, so that a full disk is
 * named as the cause. The class holds no state of its own and is reached through the factory at
 * the end.
 */
#include "secret_service_keychain.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tavelo::platform {

namespace {

// The attribute names here must match those passed to the lookup, store and clear calls, since
// they alone identify an item. The null name ends the attribute list, and static storage keeps the
// returned pointer valid.
const SecretSchema* schema() {
  // Matched by attributes only, so items stay found whatever schema name wrote them.
  static const SecretSchema kSchema = {"app.tavelo.desktop.Password",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// Takes ownership of `error`: the message is copied out before the GError is freed, so callers
// must not touch it afterwards. A null error, or one without text, yields `fallback`.
Failure take_error(GError* error, const char* fallback) {
  std::string message = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return fail(std::move(message));
}

// gnome-keyring writes a whole keyring file anew, beside the old one, at every change: with
// less room than the largest of them (and a little), it can neither store nor remove. Its
// words then are only "An error occurred on the device".
bool keyring_disk_full() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(g_get_user_data_dir()) / "keyrings";
  std::error_code error;
  const auto space = fs::space(folder, error);
  // A folder that cannot be measured counts as not full, so the keyring's own message stands
  // alone.
  if (error) return false;
  std::uintmax_t largest = 0;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // A separate error per entry: one whose size cannot be read is skipped and the scan goes on.
    std::error_code size_error;
    const auto size = entry.file_size(size_error);
    if (!size_error) largest = std::max(largest, size);
  }
  // With a largest keyring of 200 KiB (204800 bytes) the disk counts as full below 270336 free
  // bytes; with no files there, below 65536.
  return space.available < largest + 64 * 1024;
}

// A refused change, with the cause in front when the keyring's disk is full.
Failure refused_change(GError* error, const char* fallback) {
  // Has to run first, since it frees `error`; the text it saved then goes in parentheses behind
  // the disk message.
  Failure failure = take_error(error, fallback);
  if (keyring_disk_full()) {
    failure.message = std::string(os::kKeychainDiskFull) + " (" + failure.message + ")";
  }
  return failure;
}

Result<void> check_names(std::string_view service, std::string_view account) {
  if (service.empty() || account.empty()) return fail("service and account must not be empty");
  // The names travel on as C strings, which end at the first null byte: "a\0b" would address the
  // item of "a". Lengths are passed because a string_view need not be terminated.
  if (!g_utf8_validate(service.data(), static_cast<gssize>(service.size()), nullptr) ||
      !g_utf8_validate(account.data(), static_cast<gssize>(account.size()), nullptr) ||
      service.find('\0') != std::string_view::npos ||
      account.find('\0') != std::string_view::npos) {
    return fail("service and account must be UTF-8 text");
  }
  return {};
}

class SecretServiceKeychain final : public os::Keychain {
 public:
  Result<void> open(std::string_view service, std::string_view account) override {
    if (auto names = check_names(service, account); !names) return names;
    // Connecting with a session fails when no Secret Service runs or can be started.
    GError* error = nullptr;
    // Only a probe: the reference gained here is dropped at once, and the later calls find the
    // service by themselves.
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!secrets) return take_error(error, "the Secret Service is not available");
    g_object_unref(secrets);
    return {};
  }

  Result<std::optional<std::string>> read(std::string_view service,
                                          std::string_view account) override {
    if (auto names = check_names(service, account); !names) return names.failure();
    const std::string s(service), a(account);
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(),
                                                  "account", a.c_str(), nullptr);
    // A null password alone does not mean failure, so the error decides first.
    if (error) {
      if (password) secret_password_free(password);
      return take_error(error, "reading from the Secret Service failed");
    }
    // No matching item is a success with an empty optional, which callers can tell from a failed
    // read.
    if (!password) return std::optional<std::string>();
    std::optional<std::string> value(password);
    secret_password_free(password);
    return value;
  }

  Result<void> write(std::string_view service, std::string_view account,
                     std::string_view password) override {
    if (auto names = check_names(service, account); !names) return names;
    const std::string s(service), a(account), p(password);
    // The label is what a keyring manager displays, such as "mail (anna)"; lookups go by the
    // attributes instead. Storing again under the same pair replaces the item.
    const std::string label = s + " (" + a + ")";
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), p.c_str(), nullptr, &error, "service",
        s.c_str(), "account", a.c_str(), nullptr);
    if (!stored || error) return refused_change(error, "storing in the Secret Service failed");
    return {};
  }

  Result<bool> remove(std::string_view service, std::string_view account) override {
    if (auto names = check_names(service, account); !names) return names.failure();
    const std::string s(service), a(account);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service",
                                                        s.c_str(), "account", a.c_str(), nullptr);
    if (error) return refused_change(error, "deleting from the Secret Service failed");
    // Without an error, false means that no item matched, so removing an absent password is not a
    // failure.
    return removed == TRUE;
  }
};

}  // namespace

std::shared_ptr<os::Keychain> make_secret_service_keychain() {
  return std::make_shared<SecretServiceKeychain>();
}

}  // namespace tavelo::platform

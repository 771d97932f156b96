#pragma once

#include <curl/curl.h>
#include <openssl/types.h>

#include <memory>
#include <mutex>
#include <string>

namespace tavelo::http::detail {

// What the transfers of one engine share besides its connection pool: their TLS sessions, so a
// new connection to a host resumes the last one, and one trust store, built on the first
// handshake and handed to every later one instead of loading the CA set per connection.
class CurlShared {
 public:
  // The test CA when `ca_pem` is set, else the system's trust store.
  explicit CurlShared(std::string ca_pem);
  ~CurlShared();
  CurlShared(const CurlShared&) = delete;
  CurlShared& operator=(const CurlShared&) = delete;

  // Any thread. Points the handle at the shared sessions and trust store; the handle must be
  // cleaned up before this object goes away.
  [[nodiscard]] bool attach(CURL* easy);

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);
  static CURLcode on_tls_context(CURL* easy, void* context, void* self);
  X509_STORE* trust_store(CURL* easy);

  std::string ca_pem_;
  CURLSH* share_ = nullptr;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
  std::once_flag store_built_;
  X509_STORE* store_ = nullptr;
};

}  // namespace tavelo::http::detail

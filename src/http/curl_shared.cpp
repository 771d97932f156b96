#include "http/curl_shared.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <utility>

namespace tavelo::http::detail {

namespace {

// Every certificate of a PEM text; false when there is none or one cannot be read.
bool add_certificates(X509_STORE* store, const std::string& pem) {
  BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!input) return false;
  int added = 0;
  bool ok = true;
  while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
    ok = ok && X509_STORE_add_cert(store, certificate) == 1;
    X509_free(certificate);
    ++added;
  }
  BIO_free(input);
  return ok && added > 0;
}

// The CA bundle and directory this libcurl would load by itself.
bool add_system_certificates(X509_STORE* store, CURL* easy) {
  char* bundle = nullptr;
  char* directory = nullptr;
  curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle);
  curl_easy_getinfo(easy, CURLINFO_CAPATH, &directory);
  bool ok = bundle || directory;
  if (bundle) ok = ok && X509_STORE_load_file(store, bundle) == 1;
  if (directory) ok = ok && X509_STORE_load_path(store, directory) == 1;
  return ok;
}

}  // namespace

CurlShared::CurlShared(std::string ca_pem) : ca_pem_(std::move(ca_pem)) {
  share_ = curl_share_init();
  if (!share_) return;
  const bool ok =
      curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShared::lock) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShared::unlock) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(share_);
    share_ = nullptr;
  }
}

CurlShared::~CurlShared() {
  if (share_) curl_share_cleanup(share_);
  if (store_) X509_STORE_free(store_);
}

bool CurlShared::attach(CURL* easy) {
  // curl loads no CA set of its own: the context callback hands each connection ours, so a
  // connection that gets none trusts nothing.
  return share_ && curl_easy_setopt(easy, CURLOPT_SHARE, share_) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &CurlShared::on_tls_context) ==
             CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

void CurlShared::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CurlShared*>(self)->locks_[data].lock();
}

void CurlShared::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CurlShared*>(self)->locks_[data].unlock();
}

CURLcode CurlShared::on_tls_context(CURL* easy, void* context, void* self) {
  X509_STORE* store = static_cast<CurlShared*>(self)->trust_store(easy);
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), store);
  return CURLE_OK;
}

X509_STORE* CurlShared::trust_store(CURL* easy) {
  std::call_once(store_built_, [this, easy] {
    X509_STORE* store = X509_STORE_new();
    if (!store) return;
    // As curl sets up its own: a trusted intermediate ends the chain, trusted ones go first.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    const bool ok =
        ca_pem_.empty() ? add_system_certificates(store, easy) : add_certificates(store, ca_pem_);
    if (ok) {
      store_ = store;
    } else {
      X509_STORE_free(store);
    }
  });
  return store_;
}

}  // namespace tavelo::http::detail

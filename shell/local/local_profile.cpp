/*
 * Turns a local service's port, host names and CA into what its consumers need: mapping strings
 * for curl, resolver switches for the web engine and rewritten addresses for the desktop's
 * browser. The browser rewrite relies on the same host matching that callers can use directly,
 * wildcards included. Separately, a peer's certificate chain is checked against the CA with
 * OpenSSL. The functions share no state and work from their arguments alone.
 */
#include "local/local_profile.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "common/text.h"

namespace tavelo::shell::local {

namespace {

bool is_wildcard(std::string_view host) { return host.starts_with("*."); }

// Makes a C free function a stateless deleter, so the OpenSSL objects below are released on early
// returns too.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;

// Frees the certificates along with the stack, which owns whatever was pushed onto it.
void free_chain(STACK_OF(X509) * chain) { sk_X509_pop_free(chain, X509_free); }
using ChainPtr = std::unique_ptr<STACK_OF(X509), Deleter<free_chain>>;

// Reads the first certificate in the text; null when none parses. The BIO reads the caller's bytes
// in place.
X509Ptr read_pem(std::string_view pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

std::string local_origin(const LocalService& service) {
  return "https://localhost:" + std::to_string(service.port);
}

std::string browser_url(const LocalService& service, const std::string& url) {
  constexpr std::string_view scheme = "https://";
  if (!std::string_view(url).starts_with(scheme)) return url;
  const std::size_t start = scheme.size();
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  std::string host = tavelo::lower_ascii(std::string_view(url).substr(start, end - start));
  // The default port is dropped first, so the colon test below turns away only other ports and
  // IPv6 literals.
  if (host.ends_with(":443")) host.resize(host.size() - 4);
  if (host.empty() || host == "localhost" || host.find_first_of(":@") != std::string::npos ||
      !covers(service.hosts, host)) {
    return url;
  }
  std::string rest = url.substr(end);
  if (!rest.starts_with('/')) rest.insert(0, "/");
  return local_origin(service) + "/__local/hosts/" + host + rest;
}

std::vector<std::string> connect_to_mappings(const LocalService& service) {
  std::vector<std::string> mappings;
  for (const auto& host : service.hosts) {
    if (is_wildcard(host)) continue;
    mappings.push_back(host + ":443:127.0.0.1:" + std::to_string(service.port));
  }
  return mappings;
}

std::string host_resolver_switch(const LocalService& service) {
  std::string rules;
  for (const auto& host : service.hosts) {
    if (!rules.empty()) rules += ',';
    rules += "MAP " + host + " 127.0.0.1:" + std::to_string(service.port);
  }
  return "--host-resolver-rules=" + rules;
}

std::string unresolved_hosts_switch(const LocalService& service) {
  std::string rules;
  for (const auto& host : service.hosts) {
    // The engine's own name for this machine, which a proxy setting may use.
    if (host == "localhost") continue;
    if (!rules.empty()) rules += ',';
    rules += "MAP " + host + " ~NOTFOUND";
  }
  return "--host-resolver-rules=" + rules;
}

bool covers(std::span<const std::string> hosts, std::string_view host) {
  const std::string wanted = tavelo::lower_ascii(host);
  for (const auto& entry : hosts) {
    const std::string name = tavelo::lower_ascii(entry);
    if (name == wanted) return true;
    if (!is_wildcard(name)) continue;
    const std::string_view suffix = std::string_view(name).substr(1);  // ".domain"
    // For "*.example.org" the suffix is ".example.org": "a.example.org" leaves "a" and matches,
    // "a.b.example.org" leaves "a.b" with a dot and does not, and "example.org" is too short.
    if (wanted.size() > suffix.size() && std::string_view(wanted).ends_with(suffix) &&
        std::string_view(wanted).substr(0, wanted.size() - suffix.size()).find('.') ==
            std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool chain_ends_at(std::span<const std::string> chain_pem, std::string_view ca_pem,
                   std::string_view host) {
  if (chain_pem.empty() || host.empty()) return false;
  X509Ptr root = read_pem(ca_pem);
  X509Ptr leaf = read_pem(chain_pem.front());
  ChainPtr intermediates(sk_X509_new_null());
  StorePtr store(X509_STORE_new());
  // Declared last so that it is destroyed first: it refers to the store, leaf and intermediates
  // above.
  StoreCtxPtr verify(X509_STORE_CTX_new());
  if (!root || !leaf || !intermediates || !store || !verify) return false;
  for (const auto& pem : chain_pem.subspan(1)) {
    X509Ptr cert = read_pem(pem);
    // The push stores the pointer without taking a reference, so ownership is released only once
    // it has succeeded.
    if (!cert || !sk_X509_push(intermediates.get(), cert.get())) return false;
    (void)cert.release();
  }
  if (X509_STORE_add_cert(store.get(), root.get()) != 1) return false;
  if (X509_STORE_CTX_init(verify.get(), store.get(), leaf.get(), intermediates.get()) != 1)
    return false;
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(verify.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  const std::string name(host);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1 &&
      X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) != 1) {
    return false;
  }
  if (X509_verify_cert(verify.get()) != 1) return false;
  // The store holds that one CA only, so a verified chain ends there; checked all the same.
  STACK_OF(X509)* verified = X509_STORE_CTX_get0_chain(verify.get());
  // The verified chain is borrowed from the context and runs leaf first, so its last entry is the
  // root.
  const int length = verified ? sk_X509_num(verified) : 0;
  return length > 0 && X509_cmp(sk_X509_value(verified, length - 1), root.get()) == 0;
}

}  // namespace tavelo::shell::local

#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/net.h"
#include "common/result.h"
#include "http/proxy_resolver.h"
#include "http/request.h"

namespace tavelo::http {

// What one kind of request fixes: its time-out for the whole exchange and its user agent.
struct ClientOptions {
  std::chrono::milliseconds timeout{30'000};
  std::string user_agent;
  // Off unless a caller asks: a redirect then comes back as the 3xx response itself.
  bool follow_redirects = false;
  // Bound on setting up the connection (TCP and TLS), within `timeout`; none when absent.
  std::optional<std::chrono::milliseconds> connect_timeout = std::nullopt;
};

// Connection details for test runs only: the product never sets them. Tests keep the real
// host names and port 443 and reach a local server through `connect_to` mappings
// ("host:443:127.0.0.1:port") and trust the test CA instead of the system store.
struct TransportOptions {
  std::vector<std::string> connect_to;
  std::string ca_pem;
  // The system's proxy settings apply as in the product (a tunnel then leads where the
  // mappings say); off, test runs go around every proxy.
  bool system_proxy = false;
  // With `system_proxy`: stands in for the system's settings.
  std::shared_ptr<ProxyLookup> proxy_lookup = nullptr;
};

namespace detail {
class CurlMulti;
class CurlShared;
}  // namespace detail

// One client per request kind. Connections and TLS sessions belong to the factory's engine: a
// request may go out on a connection an earlier one to the same host and port left open, with
// this client's own time-out, user agent and redirect rule.
class Client {
 public:
  // From a task. Sends the request and reads the whole response (or streams its body to
  // `on_body`). Fails with the transport's description of the fault; an HTTP status is never
  // a failure here. Cancelling the task stops the transfer at once.
  [[nodiscard]] async::Task<Result<Response>> send(Request request) const;

 private:
  friend class ClientFactory;
  Client(ClientOptions options, std::shared_ptr<detail::CurlMulti> engine,
         std::shared_ptr<detail::CurlShared> shared,
         std::shared_ptr<const TransportOptions> transport, std::shared_ptr<ProxyLookup> proxies)
      : options_(std::move(options)),
        engine_(std::move(engine)),
        shared_(std::move(shared)),
        transport_(std::move(transport)),
        proxies_(std::move(proxies)) {}

  ClientOptions options_;
  std::shared_ptr<detail::CurlMulti> engine_;
  std::shared_ptr<detail::CurlShared> shared_;
  std::shared_ptr<const TransportOptions> transport_;  // null in the product
  std::shared_ptr<ProxyLookup> proxies_;               // null: no proxy at all
};

class ClientFactory {
 public:
  // The product's factory: the system trust store and the system proxy settings (`proxies`,
  // the process's own unless given). Transfers are driven by the task runtime behind
  // `executor` and hold no thread while they wait; copies of a factory share one engine. The
  // proxy settings are read by the lookup's own processes when no answer is kept for the
  // request's origin, and no thread waits for them.
  explicit ClientFactory(async::Executor executor, std::shared_ptr<ProxyLookup> proxies = nullptr);
  // Test runs only.
  ClientFactory(async::Executor executor, TransportOptions transport);

  // A new client for one request.
  [[nodiscard]] Result<Client> make(ClientOptions options) const;

 private:
  std::shared_ptr<detail::CurlMulti> engine_;
  std::shared_ptr<detail::CurlShared> shared_;
  std::shared_ptr<const TransportOptions> transport_;
  std::shared_ptr<ProxyLookup> proxies_;
};

}  // namespace tavelo::http

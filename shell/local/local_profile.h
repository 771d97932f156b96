#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::shell::local {

// The local development service: its port on 127.0.0.1, the service host names it answers
// for (entries may be "*.domain", covering one label) and its CA.
struct LocalService {
  std::uint16_t port = 0;
  std::vector<std::string> hosts;
  std::string ca_pem;
};

// The service's own origin, where the sign-in page lives: "https://localhost:<port>".
[[nodiscard]] std::string local_origin(const LocalService& service);

// curl mappings "host:443:127.0.0.1:<port>" for every named host (wildcards name no host).
[[nodiscard]] std::vector<std::string> connect_to_mappings(const LocalService& service);

// The web engine's switch that sends every service host, wildcards included, to the service.
[[nodiscard]] std::string host_resolver_switch(const LocalService& service);

// The web engine's switch under which no service host resolves (the machine's own name still
// does): its requests reach the service through a proxy, or not at all.
[[nodiscard]] std::string unresolved_hosts_switch(const LocalService& service);

// The address the desktop's browser gets for `url`, which knows none of the mappings: an https
// address on a service host (other than the service's own name) goes to the service's
// forwarding route "<local origin>/__local/hosts/<host><path>", which answers as that host;
// any other address stays as it is.
[[nodiscard]] std::string browser_url(const LocalService& service, const std::string& url);

// Whether `host` is one of `hosts`, or one label under a "*." entry.
[[nodiscard]] bool covers(std::span<const std::string> hosts, std::string_view host);

// Whether a peer's chain (PEM, leaf first) verifies for `host` with `ca_pem` as the only
// trusted root.
[[nodiscard]] bool chain_ends_at(std::span<const std::string> chain_pem, std::string_view ca_pem,
                                 std::string_view host);

}  // namespace tavelo::shell::local

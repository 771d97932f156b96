#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavelo::http {

// What the system's settings name for one URL: the desktop's configuration (GNOME's
// `org.gnome.system.proxy`) and the environment (`https_proxy`, `all_proxy`, `no_proxy`)
// alike, through libproxy. Every network stack of the program asks here.
struct ProxyChoice {
  // The settings' entries in their order of preference: proxy URLs
  // ("scheme://[user:password@]host:port", SOCKS 5 as "socks5h://") and "direct://"; none for
  // a direct connection.
  std::vector<std::string> proxies;
  // Set when the settings could not be read: no request goes out, and none goes direct.
  std::string error;
};

// Where a client's proxy answers come from: the system's settings, or a stand-in in tests.
// From any thread.
class ProxyLookup {
 public:
  virtual ~ProxyLookup() = default;
  // Without blocking: the answer for `url` while one is kept, else none.
  [[nodiscard]] virtual std::optional<ProxyChoice> kept(const std::string& url) = 0;
  // Reads the settings for `url` and calls `done` once with the answer: at once when one is
  // kept, else within a few seconds on a thread of the lookup's own.
  virtual void ask(const std::string& url, std::function<void(ProxyChoice)> done) = 0;
};

struct SystemProxyOptions {
  // tavelo-proxy-lookup, which runs libproxy.
  std::string program;
  // Its environment and the one `all_proxy` and `no_proxy` are read from ("NAME=value").
  std::vector<std::string> environment;
  // How long one lookup may take (a PAC file fetched, WPAD looked up) before the answer kept
  // from before, or else an error, stands in for it.
  std::chrono::milliseconds bound{5000};
};

// The system's settings, read by tavelo-proxy-lookup processes: a lookup that does not answer
// within the bound is ended with its process and holds up no other. Answers are kept a few
// seconds per origin, and the last one stays known for when a later lookup fails.
class SystemProxy final : public ProxyLookup {
 public:
  explicit SystemProxy(SystemProxyOptions options);
  SystemProxy(const SystemProxy&) = delete;
  SystemProxy& operator=(const SystemProxy&) = delete;
  ~SystemProxy() override;

  [[nodiscard]] std::optional<ProxyChoice> kept(const std::string& url) override;
  void ask(const std::string& url, std::function<void(ProxyChoice)> done) override;
  // Without blocking: the last answer for `url`, however old; a fresh lookup starts in the
  // background when it is no longer kept.
  [[nodiscard]] std::optional<ProxyChoice> latest(const std::string& url);

 private:
  struct State;
  std::shared_ptr<State> state_;  // also held by the lookups under way
};

// The process's own: tavelo-proxy-lookup beside the running program (or in
// ../libexec/tavelo-desktop), and the process's environment. Never destroyed, as lookups may
// still be under way when the process ends.
[[nodiscard]] SystemProxy& system_proxy();
[[nodiscard]] std::shared_ptr<ProxyLookup> system_proxy_lookup();

// The schemes libcurl reaches a proxy by.
inline constexpr std::array<std::string_view, 6> kCurlProxySchemes = {
    "http", "https", "socks4", "socks4a", "socks5", "socks5h"};

// The first entry of `choice` a stack that reaches proxies by `schemes` can use: its URL, or
// empty for a direct connection where the settings allow one. Fails with the choice's error,
// or when the settings name only proxies the stack cannot use: never direct instead.
[[nodiscard]] Result<std::string> usable_proxy(const ProxyChoice& choice,
                                               std::span<const std::string_view> schemes);

// The parts of a proxy URL, for stacks that take them apart ("http", host, port, user,
// password; user and password percent-decoded). None for a URL that is not one.
struct ProxyParts {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
};
[[nodiscard]] std::optional<ProxyParts> split_proxy_url(const std::string& url);

}  // namespace tavelo::http

#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tavelo::http {

// The proxy the system's settings name for one URL: the desktop's configuration (GNOME's
// `org.gnome.system.proxy`, KDE's) and the environment (`https_proxy`, `all_proxy`,
// `no_proxy`) alike, through libproxy. Every network stack of the program asks here.
struct ProxyChoice {
  // "scheme://[user:password@]host:port"; empty for a direct connection.
  std::string url;
};

// Where a client's proxy answers come from: the system's settings, or a stand-in in tests.
// From any thread.
class ProxyLookup {
 public:
  virtual ~ProxyLookup() = default;
  // Without blocking: the answer for `url` while one is kept, else none.
  [[nodiscard]] virtual std::optional<ProxyChoice> kept(const std::string& url) = 0;
  // May block while the settings are read (a PAC file fetched, WPAD looked up), so callers on
  // the task runtime ask from its blocking pool.
  [[nodiscard]] virtual ProxyChoice ask(const std::string& url) = 0;
};

// The system's settings (answers are kept a short while per origin): direct when they cannot
// be read or name nothing this program can use. One for the process.
[[nodiscard]] std::shared_ptr<ProxyLookup> system_proxy_lookup();

// Its answer, kept or asked for; may block.
[[nodiscard]] ProxyChoice system_proxy_for(const std::string& url);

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

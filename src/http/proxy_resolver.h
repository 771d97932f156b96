#pragma once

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

// From any thread; may block while the settings are read (answers are kept a short while per
// origin). Direct when the settings cannot be read or name nothing this program can use.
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

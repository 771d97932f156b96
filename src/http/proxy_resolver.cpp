#include "http/proxy_resolver.h"

#include <proxy.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

#include "url/url.h"

namespace tavelo::http {

namespace {

using Clock = std::chrono::steady_clock;
// Long enough that a burst of requests reads the settings once, short enough that a changed
// setting is followed within seconds.
constexpr auto kKeepAnswer = std::chrono::seconds(5);

// Schemes libcurl and the other stacks reach a proxy by.
bool usable(std::string_view proxy) {
  constexpr std::array<std::string_view, 5> schemes = {"http://", "https://", "socks5://",
                                                       "socks5h://", "socks4://"};
  for (const auto scheme : schemes) {
    if (proxy.starts_with(scheme)) return true;
  }
  return false;
}

// "scheme://host:port" of a URL, the unit the settings decide for.
std::string origin_of(const std::string& url) {
  const auto authority = url.find("://");
  if (authority == std::string::npos) return url;
  const auto end = url.find_first_of("/?#", authority + 3);
  return end == std::string::npos ? url : url.substr(0, end);
}

const char* environment(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  if (!value || !*value) value = std::getenv(upper);
  return value && *value ? value : nullptr;
}

// Whether `no_proxy` names the host: "*", the host itself, or a domain it lies under (with or
// without the leading dot), entries split at commas and blanks.
bool excluded_by_no_proxy(std::string_view host) {
  const char* list = environment("no_proxy", "NO_PROXY");
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto end = rest.find_first_of(", ");
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.empty()) continue;
    if (entry == "*" || host == entry) return true;
    if (host.size() > entry.size() && host.ends_with(entry) &&
        host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

// libproxy reads the scheme's own variables (`https_proxy`, `no_proxy`) but not `all_proxy`,
// which curl and the other stacks of the desktop honour: it applies where nothing else did.
std::string all_proxy_for(const std::string& origin) {
  const char* all = environment("all_proxy", "ALL_PROXY");
  if (!all || !usable(all)) return {};
  const auto parsed = url::parse(origin);
  if (!parsed || !parsed->host) return {};
  std::string_view host = *parsed->host;
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  return excluded_by_no_proxy(host) ? std::string() : std::string(all);
}

class Resolver final : public ProxyLookup {
 public:
  std::optional<ProxyChoice> kept(const std::string& url) override {
    const std::string origin = origin_of(url);
    const std::lock_guard lock(mutex_);
    const auto answer = answers_.find(origin);
    if (answer == answers_.end() || Clock::now() - answer->second.at >= kKeepAnswer) return {};
    return answer->second.choice;
  }

  // The settings are read outside the answers' lock, so a slow answer for one origin never
  // holds up the kept answers of others.
  ProxyChoice ask(const std::string& url) override {
    if (auto answer = kept(url)) return *answer;
    const std::string origin = origin_of(url);
    ProxyChoice choice = ask_libproxy(origin + "/");
    if (choice.url.empty()) choice.url = all_proxy_for(origin);
    const std::lock_guard lock(mutex_);
    if (answers_.size() > 64) answers_.clear();
    answers_[origin] = {choice, Clock::now()};
    return choice;
  }

  ~Resolver() override {
    if (factory_) px_proxy_factory_free(factory_);
  }

 private:
  struct Answer {
    ProxyChoice choice;
    Clock::time_point at;
  };

  // One call at a time: with two at once (the web engine's and a transfer's, at start) the
  // program crashed in libproxy.
  ProxyChoice ask_libproxy(const std::string& url) {
    const std::lock_guard lock(libproxy_mutex_);
    if (!factory_) factory_ = px_proxy_factory_new();
    if (!factory_) return {};
    char** proxies = px_proxy_factory_get_proxies(factory_, url.c_str());
    if (!proxies) return {};
    ProxyChoice choice;
    // The first entry the program can use; "direct://" there means no proxy.
    for (char** entry = proxies; *entry; ++entry) {
      const std::string_view proxy(*entry);
      if (proxy == "direct://") break;
      if (usable(proxy)) {
        choice.url = std::string(proxy);
        break;
      }
    }
    px_proxy_factory_free_proxies(proxies);
    return choice;
  }

  std::mutex libproxy_mutex_;
  pxProxyFactory* factory_ = nullptr;
  std::mutex mutex_;  // the answers
  std::map<std::string, Answer> answers_;
};

}  // namespace

std::shared_ptr<ProxyLookup> system_proxy_lookup() {
  static const auto resolver = std::make_shared<Resolver>();
  return resolver;
}

ProxyChoice system_proxy_for(const std::string& url) { return system_proxy_lookup()->ask(url); }

std::optional<ProxyParts> split_proxy_url(const std::string& url) {
  auto parsed = url::parse(url);
  if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
  ProxyParts parts{parsed->scheme, *parsed->host, 0, url::percent_decode(parsed->username),
                   url::percent_decode(parsed->password)};
  if (parts.host.size() > 2 && parts.host.front() == '[') {
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  }
  if (parsed->port) {
    parts.port = *parsed->port;
  } else if (const auto known = url::default_port(parsed->scheme)) {
    parts.port = *known;
  } else {
    parts.port = 1080;  // SOCKS
  }
  return parts;
}

}  // namespace tavelo::http

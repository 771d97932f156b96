#include "http/proxy_resolver.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "http/proxy_lookup_process.h"
#include "url/url.h"

extern char** environ;

namespace tavelo::http {

namespace {

using Clock = std::chrono::steady_clock;
// Long enough that a burst of requests reads the settings once, short enough that a changed
// setting is followed within seconds.
constexpr auto kKeepAnswer = std::chrono::seconds(5);
constexpr std::size_t kMostOrigins = 64;
// Lookups under way at once (one per origin): a lookup process each.
constexpr std::size_t kMostLookups = 8;

// "scheme://host:port" of a URL, the unit the settings decide for.
std::string origin_of(const std::string& url) {
  const auto authority = url.find("://");
  if (authority == std::string::npos) return url;
  const auto end = url.find_first_of("/?#", authority + 3);
  return end == std::string::npos ? url : url.substr(0, end);
}

std::string_view variable(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string_view entry : environment) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

std::string_view variable(const std::vector<std::string>& environment, std::string_view lower,
                          std::string_view upper) {
  const auto value = variable(environment, lower);
  return value.empty() ? variable(environment, upper) : value;
}

// Whether `no_proxy` names the host: "*", the host itself, or a domain it lies under (with or
// without the leading dot), entries split at commas and blanks.
bool excluded_by_no_proxy(std::string_view host, std::string_view list) {
  while (!list.empty()) {
    const auto end = list.find_first_of(", ");
    std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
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
// which curl and the other stacks of the desktop honour: it applies where libproxy read the
// environment and found nothing else.
std::string all_proxy_for(const std::string& origin, const std::vector<std::string>& environment) {
  const std::string all(variable(environment, "all_proxy", "ALL_PROXY"));
  const auto parts = split_proxy_url(all);
  if (!parts || std::ranges::find(kCurlProxySchemes, parts->scheme) == kCurlProxySchemes.end()) {
    return {};
  }
  const auto parsed = url::parse(origin);
  if (!parsed || !parsed->host) return {};
  std::string_view host = *parsed->host;
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  return excluded_by_no_proxy(host, variable(environment, "no_proxy", "NO_PROXY")) ? std::string()
                                                                                   : all;
}

// libproxy names SOCKS without a version "socks://" (GNOME's SOCKS host, a PAC file's
// "SOCKS"): SOCKS 5, which resolves the name at the proxy as the web engine's SOCKS does.
std::string with_socks_version(std::string entry) {
  constexpr std::string_view unversioned = "socks://";
  if (entry.starts_with(unversioned)) entry.replace(0, unversioned.size(), "socks5h://");
  return entry;
}

std::string seconds(std::chrono::milliseconds bound) {
  const auto whole = bound.count() / 1000;
  if (bound.count() % 1000 != 0) return std::to_string(bound.count()) + " milliseconds";
  return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
}

// tavelo-proxy-lookup beside the running program, or where an installation keeps programs
// that are not started by hand.
std::string lookup_program() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "tavelo-proxy-lookup";
  const auto beside = self.parent_path() / "tavelo-proxy-lookup";
  if (std::filesystem::exists(beside, error)) return beside.string();
  return (self.parent_path().parent_path() / "libexec" / "tavelo-desktop" / "tavelo-proxy-lookup")
      .string();
}

std::vector<std::string> process_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace

struct SystemProxy::State {
  struct Answer {
    ProxyChoice choice;
    Clock::time_point at;
  };
  using Done = std::function<void(ProxyChoice)>;

  explicit State(SystemProxyOptions settings) : options(std::move(settings)) {}

  // With the lock held.
  std::optional<ProxyChoice> fresh(const std::string& origin) const {
    const auto answer = answers.find(origin);
    if (answer == answers.end() || Clock::now() - answer->second.at >= kKeepAnswer) return {};
    return answer->second.choice;
  }

  // Starts a lookup for `origin` unless one is under way; `done`, if any, hears its answer.
  static void start(const std::shared_ptr<State>& self, const std::string& origin, Done done) {
    {
      const std::lock_guard lock(self->mutex);
      auto [waiting, first] = self->under_way.try_emplace(origin);
      if (done) waiting->second.push_back(std::move(done));
      if (!first) return;
    }
    if (self->lookups_under_way() > kMostLookups) {
      self->finish(origin, fail("too many lookups at once"));
      return;
    }
    try {
      std::thread([self, origin] { self->finish(origin, self->look_up(origin)); }).detach();
    } catch (const std::system_error& error) {
      self->finish(origin, fail(error.what()));
    }
  }

  std::size_t lookups_under_way() {
    const std::lock_guard lock(mutex);
    return under_way.size();
  }

  // On a thread of its own: libproxy's entries for `origin`, from a process kept from an
  // earlier lookup or a new one, within the bound. A process that did not answer ends.
  Result<ProxyChoice> look_up(const std::string& origin) {
    const auto deadline = Clock::now() + options.bound;
    std::unique_ptr<detail::LookupProcess> process;
    {
      const std::lock_guard lock(mutex);
      process = std::move(idle);
    }
    Result<std::vector<std::string>> entries = fail("no answer");
    // A kept process that has ended since gets one successor.
    for (int attempt = 0; attempt < 2 && Clock::now() < deadline; ++attempt) {
      if (!process) {
        auto started = detail::LookupProcess::start(options.program, options.environment, deadline);
        if (!started) {
          entries = started.failure();
          continue;
        }
        process = std::move(*started);
      }
      entries = process->look_up(origin + "/", deadline);
      if (entries) break;
      process.reset();
    }
    if (!entries) {
      if (Clock::now() >= deadline) return fail("no answer within " + seconds(options.bound));
      return entries.failure();
    }
    if (entries->empty()) return fail("libproxy could not read them");
    ProxyChoice choice;
    for (auto& entry : *entries) choice.proxies.push_back(with_socks_version(std::move(entry)));
    // Where the desktop's settings speak, "direct" is their answer too.
    const bool found_nothing = choice.proxies == std::vector<std::string>{"direct://"};
    if (found_nothing && !process->follows_desktop()) {
      if (auto all = all_proxy_for(origin, options.environment); !all.empty()) {
        choice.proxies = {std::move(all)};
      }
    }
    const std::lock_guard lock(mutex);
    if (!idle) idle = std::move(process);
    return choice;
  }

  // Keeps the answer (or, for a failed lookup, the last one known, else the error) and tells
  // those waiting for it.
  void finish(const std::string& origin, Result<ProxyChoice> result) {
    std::vector<Done> waiting;
    ProxyChoice choice;
    {
      const std::lock_guard lock(mutex);
      const auto known = answers.find(origin);
      if (result) {
        choice = std::move(*result);
      } else if (known != answers.end()) {
        choice = known->second.choice;
      } else {
        choice.error = "the system's proxy settings could not be read: " + result.error();
      }
      if (known == answers.end() && answers.size() >= kMostOrigins) {
        answers.erase(std::ranges::min_element(
            answers, [](const auto& a, const auto& b) { return a.second.at < b.second.at; }));
      }
      answers[origin] = {choice, Clock::now()};
      if (auto entry = under_way.find(origin); entry != under_way.end()) {
        waiting = std::move(entry->second);
        under_way.erase(entry);
      }
    }
    for (auto& done : waiting) done(choice);
  }

  const SystemProxyOptions options;
  std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::map<std::string, std::vector<Done>> under_way;
  std::unique_ptr<detail::LookupProcess> idle;  // kept for the next lookup
};

SystemProxy::SystemProxy(SystemProxyOptions options)
    : state_(std::make_shared<State>(std::move(options))) {}

SystemProxy::~SystemProxy() = default;

std::optional<ProxyChoice> SystemProxy::kept(const std::string& url) {
  const std::lock_guard lock(state_->mutex);
  return state_->fresh(origin_of(url));
}

void SystemProxy::ask(const std::string& url, std::function<void(ProxyChoice)> done) {
  const std::string origin = origin_of(url);
  std::optional<ProxyChoice> answer;
  {
    const std::lock_guard lock(state_->mutex);
    answer = state_->fresh(origin);
  }
  if (answer) {
    done(std::move(*answer));
    return;
  }
  State::start(state_, origin, std::move(done));
}

std::optional<ProxyChoice> SystemProxy::latest(const std::string& url) {
  const std::string origin = origin_of(url);
  std::optional<ProxyChoice> answer;
  bool fresh = false;
  {
    const std::lock_guard lock(state_->mutex);
    if (const auto known = state_->answers.find(origin); known != state_->answers.end()) {
      answer = known->second.choice;
      fresh = Clock::now() - known->second.at < kKeepAnswer;
    }
  }
  if (!fresh) State::start(state_, origin, nullptr);
  return answer;
}

SystemProxy& system_proxy() {
  static SystemProxy* const proxy =
      new SystemProxy(SystemProxyOptions{lookup_program(), process_environment()});
  return *proxy;
}

std::shared_ptr<ProxyLookup> system_proxy_lookup() {
  static const std::shared_ptr<ProxyLookup> lookup(&system_proxy(), [](ProxyLookup*) {});
  return lookup;
}

Result<std::string> usable_proxy(const ProxyChoice& choice,
                                 std::span<const std::string_view> schemes) {
  if (!choice.error.empty()) return fail(choice.error);
  std::string named;
  for (const auto& entry : choice.proxies) {
    if (entry == "direct://") return std::string();
    const auto parts = split_proxy_url(entry);
    if (parts && std::ranges::find(schemes, parts->scheme) != schemes.end()) return entry;
    // Without the credentials the entry may carry.
    if (!named.empty()) named += ", ";
    named += parts ? parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port)
                   : entry.substr(0, entry.find("://"));
  }
  if (choice.proxies.empty()) return std::string();
  return fail("the system's proxy settings name no proxy this program can use (" + named + ")");
}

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

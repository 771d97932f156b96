// The system's proxy settings through the real lookup program: the environment's variables,
// GNOME's settings (GLib's keyfile backend stands in for dconf, in a directory of the test's),
// and a PAC server that takes the connection and never answers.
#include "http/proxy_resolver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "async/runtime.h"
#include "http/client.h"
#include "http/client_kinds.h"
#include "support/https_fixture.h"
#include "support/temp_dir.h"

namespace tavelo::http {
namespace {

using namespace std::chrono_literals;

// The answer for `url`, or an error naming the wait when none came.
ProxyChoice answer_for(ProxyLookup& lookup, const std::string& url) {
  auto promise = std::make_shared<std::promise<ProxyChoice>>();
  auto future = promise->get_future();
  lookup.ask(url, [promise](ProxyChoice choice) { promise->set_value(std::move(choice)); });
  if (future.wait_for(20s) != std::future_status::ready) return {{}, "the test's wait ran out"};
  return future.get();
}

std::shared_ptr<SystemProxy> lookup_with(std::vector<std::string> environment,
                                         std::chrono::milliseconds bound = 5000ms) {
  return std::make_shared<SystemProxy>(
      SystemProxyOptions{TAVELO_PROXY_LOOKUP_PROGRAM, std::move(environment), bound});
}

// GNOME's `org.gnome.system.proxy` (whose path is /system/proxy/) as GLib's keyfile backend
// keeps it, in a session that names GNOME only in XDG_CURRENT_DESKTOP (GNOME on Xorg).
class GnomeSettings {
 public:
  explicit GnomeSettings(std::string_view keyfile) {
    std::filesystem::create_directories(dir_ / "glib-2.0" / "settings");
    testing::write_text(dir_ / "glib-2.0" / "settings" / "keyfile", keyfile);
  }
  std::vector<std::string> environment(std::vector<std::string> more = {}) const {
    std::vector<std::string> entries = {
        "HOME=" + dir_.path().string(), "XDG_CONFIG_HOME=" + dir_.path().string(),
        "GSETTINGS_BACKEND=keyfile", "XDG_CURRENT_DESKTOP=GNOME", "DESKTOP_SESSION=gnome-xorg"};
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
  }

 private:
  testing::TempDir dir_{"tavelo-gnome-proxy-"};
};

// A loopback server that takes every connection and never answers; counts those taken and
// those their clients have given up since.
class SilentServer {
 public:
  SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listener_, 16), 0);
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentServer() {
    ::close(stop_[1]);
    thread_.join();
    ::close(stop_[0]);
    ::close(listener_);
  }
  int port() const { return port_; }
  int taken() const { return taken_; }
  int given_up() const { return given_up_; }

 private:
  void serve() {
    std::vector<int> open;
    for (;;) {
      std::vector<pollfd> watched{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const int fd : open) watched.push_back({fd, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), -1) < 0) continue;
      if (watched[0].revents) break;
      if (watched[1].revents & POLLIN) {
        if (const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) {
          open.push_back(fd);
          ++taken_;
        }
      }
      for (std::size_t i = 2; i < watched.size(); ++i) {
        char byte = 0;
        // The request is read and never answered; an end of the stream is a client gone.
        if (watched[i].revents && ::recv(watched[i].fd, &byte, 1, MSG_DONTWAIT) == 0) {
          ::close(watched[i].fd);
          std::erase(open, watched[i].fd);
          ++given_up_;
        }
      }
    }
    for (const int fd : open) ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<int> taken_{0};
  std::atomic<int> given_up_{0};
  std::thread thread_;
};

// The environment alike: each case names its own host, as answers are kept a few seconds per
// origin.
TEST(SystemProxy, FollowsTheEnvironmentPerUrlWithNoProxyHonoured) {
  auto lookup = lookup_with({"https_proxy=http://127.0.0.1:3128", "all_proxy=http://127.0.0.1:3129",
                             "no_proxy=skip.example, .inner.example"});
  struct Case {
    const char* url;
    const char* proxy;
  };
  const Case cases[] = {
      {"https://api.tavelo.app/api/mobile/x?y", "http://127.0.0.1:3128"},
      {"https://skip.example/", ""},
      {"https://deep.inner.example:8443/", ""},
      {"https://notinner.example/", "http://127.0.0.1:3128"},
      // Only all_proxy speaks for plain HTTP here; no_proxy holds for it as well.
      {"http://plain.example/", "http://127.0.0.1:3129"},
      {"http://a.inner.example/", ""},
  };
  for (const auto& c : cases) {
    const auto proxy = usable_proxy(answer_for(*lookup, c.url), kCurlProxySchemes);
    ASSERT_TRUE(proxy) << c.url << ": " << proxy.error();
    EXPECT_EQ(*proxy, c.proxy) << c.url;
  }
  EXPECT_EQ(
      *usable_proxy(answer_for(*lookup_with({}), "https://direct.example/"), kCurlProxySchemes),
      "");
}

// GNOME on Xorg names GNOME only in XDG_CURRENT_DESKTOP; its SOCKS host is SOCKS 5, and a host
// its ignore-hosts excludes goes direct even where all_proxy names a proxy.
TEST(SystemProxy, FollowsGnomesSettingsInEveryGnomeSession) {
  const GnomeSettings gnome(
      "[system/proxy]\nmode='manual'\nignore-hosts=['skip.example']\n"
      "[system/proxy/socks]\nhost='127.0.0.1'\nport=1080\n");
  auto lookup = lookup_with(gnome.environment({"all_proxy=http://127.0.0.1:3129"}));
  const auto proxied = answer_for(*lookup, "https://api.tavelo.app/x");
  EXPECT_EQ(proxied.proxies, std::vector<std::string>{"socks5h://127.0.0.1:1080"}) << proxied.error;
  const auto ignored = answer_for(*lookup, "https://skip.example/");
  EXPECT_EQ(ignored.proxies, std::vector<std::string>{"direct://"}) << ignored.error;
  EXPECT_EQ(*usable_proxy(ignored, kCurlProxySchemes), "");
}

// What a stack can use of an answer: never direct where the settings name a proxy it cannot
// reach, nor where they could not be read; no credentials in the error.
TEST(SystemProxy, AProxyAStackCannotUseFailsInsteadOfGoingDirect) {
  constexpr std::array<std::string_view, 2> qt_like = {"http", "socks5h"};
  struct Case {
    ProxyChoice choice;
    std::string proxy;  // empty: direct
    std::string error;  // part of it; empty: none
  };
  const Case cases[] = {
      {{{"socks4a://user:secret@10.0.0.1:1080"}, ""}, "", "no proxy this program can use"},
      {{{"socks4a://10.0.0.1:1080", "direct://"}, ""}, "", ""},
      {{{"https://10.0.0.1:443", "socks5h://10.0.0.1:1080"}, ""}, "socks5h://10.0.0.1:1080", ""},
      {{{}, "the system's proxy settings could not be read: x"}, "", "could not be read"},
      {{{}, ""}, "", ""},
  };
  for (const auto& c : cases) {
    const auto proxy = usable_proxy(c.choice, qt_like);
    if (c.error.empty()) {
      ASSERT_TRUE(proxy) << proxy.error();
      EXPECT_EQ(*proxy, c.proxy);
    } else {
      ASSERT_FALSE(proxy) << *proxy;
      EXPECT_NE(proxy.error().find(c.error), std::string::npos) << proxy.error();
      EXPECT_EQ(proxy.error().find("secret"), std::string::npos) << proxy.error();
    }
  }
  const auto missing = answer_for(*std::make_shared<SystemProxy>(SystemProxyOptions{
                                      "/nonexistent/tavelo-proxy-lookup", {}, 5000ms}),
                                  "https://api.tavelo.app/");
  EXPECT_NE(missing.error.find("could not be read"), std::string::npos) << missing.error;
}

async::Task<void> get_from(ClientFactory factory, std::string url,
                           std::shared_ptr<std::promise<Result<Response>>> out) {
  auto client = factory.make(json_api_client());
  if (!client) {
    out->set_value(client.failure());
    co_return;
  }
  Request request;
  request.url = std::move(url);
  out->set_value(co_await client->send(std::move(request)));
}

// A GET on the runtime; its result arrives through the future.
std::future<Result<Response>> start_get(async::Runtime& runtime, const ClientFactory& factory,
                                        std::string url) {
  auto promise = std::make_shared<std::promise<Result<Response>>>();
  auto result = promise->get_future();
  runtime.spawn(get_from(factory, std::move(url), std::move(promise)));
  return result;
}

// Sent and answered within a few seconds.
void answered(std::future<Result<Response>> result) {
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  const auto response = result.get();
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "quick");
}

// GNOME's automatic proxy at a PAC server that never answers: each lookup of a host it decides
// is ended after the bound with its process, and requests to a host ignore-hosts excludes go
// on meanwhile, every time.
TEST(SystemProxy, AStuckLookupHoldsUpNoOtherAndIsEnded) {
  SilentServer pac;
  const GnomeSettings gnome("[system/proxy]\nmode='auto'\nautoconfig-url='http://127.0.0.1:" +
                            std::to_string(pac.port()) +
                            "/proxy.pac'\nignore-hosts=['api.tavelo.app']\n");
  testing::HttpsFixture fixture{{"api.tavelo.app", "slow.tavelo.app"}};
  fixture.route("GET", "/quick", testing::FixtureResponse{200, {}, "quick", false});
  async::Runtime runtime(async::RuntimeOptions{1, 2});
  TransportOptions transport = fixture.transport();
  transport.system_proxy = true;
  transport.proxy_lookup = lookup_with(gnome.environment(), 1500ms);
  const ClientFactory factory(runtime.executor(), std::move(transport));

  auto stuck = start_get(runtime, factory, "https://slow.tavelo.app/quick");
  for (int i = 0; i < 1000 && pac.taken() < 1; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(pac.taken(), 1) << "the PAC file was not asked for";

  for (int i = 0; i < 3; ++i) answered(start_get(runtime, factory, "https://api.tavelo.app/quick"));
  EXPECT_EQ(stuck.wait_for(0ms), std::future_status::timeout) << "answered while stuck";

  ASSERT_EQ(stuck.wait_for(10s), std::future_status::ready);
  const auto failed = stuck.get();
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("proxy settings could not be read"), std::string::npos)
      << failed.error();
  // The lookup was ended with its process, not left behind.
  for (int i = 0; i < 1000 && pac.given_up() < 1; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(pac.given_up(), 1);
  // For a few seconds the failure stands for the settings, at once; other hosts still go.
  auto again = start_get(runtime, factory, "https://slow.tavelo.app/quick");
  ASSERT_EQ(again.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(again.get().ok());
  EXPECT_EQ(pac.taken(), 1);
  answered(start_get(runtime, factory, "https://api.tavelo.app/quick"));
}

TEST(SystemProxy, AProxyUrlSplitsIntoItsPartsWithDecodedCredentials) {
  const auto parts = split_proxy_url("http://tav:p%40ss@127.0.0.1:8899");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "http");
  EXPECT_EQ(parts->host, "127.0.0.1");
  EXPECT_EQ(parts->port, 8899);
  EXPECT_EQ(parts->user, "tav");
  EXPECT_EQ(parts->password, "p@ss");
  const auto socks = split_proxy_url("socks5://[::1]:1080");
  ASSERT_TRUE(socks);
  EXPECT_EQ(socks->host, "::1");
  EXPECT_EQ(socks->port, 1080);
  EXPECT_FALSE(split_proxy_url(""));
  EXPECT_FALSE(split_proxy_url("direct://"));
}

}  // namespace
}  // namespace tavelo::http

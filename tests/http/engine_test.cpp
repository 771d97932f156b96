// The transfer engine against slow name lookups, silent addresses, many cancelled transfers
// and transfers sharing a connection: it never holds up other work, never touches a socket it
// does not own, never stops watching one still in use, and moves on to a host's next address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "async/runtime.h"
#include "async/timeout.h"
#include "http/client.h"
#include "http/client_kinds.h"
#include "http/proxy_resolver.h"
#include "support/https_fixture.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/test_host_names.h"

extern char** environ;

namespace tavelo::http {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using net::ip::tcp;
using testing::FixtureResponse;
using testing::TestHostName;

// Long enough for any loaded machine to finish work that does not wait for a held lookup;
// a held lookup is released only after the checks.
constexpr auto kPrompt = 5s;

template <class T>
async::Task<void> deliver(async::Task<T> task, std::shared_ptr<std::promise<T>> out) {
  out->set_value(co_await std::move(task));
}

// Spawns `task` on the runtime; its result arrives through the future.
template <class T>
std::future<T> start(async::Runtime& runtime, async::Task<T> task) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  net::co_spawn(runtime.executor(), deliver(std::move(task), promise),
                [promise](std::exception_ptr error) {
                  if (error) promise->set_exception(error);
                });
  return future;
}

async::Task<Result<Response>> get(ClientFactory factory, ClientOptions options, std::string url) {
  auto client = factory.make(std::move(options));
  if (!client) co_return client.failure();
  Request request;
  request.url = std::move(url);
  co_return co_await client->send(std::move(request));
}

// A listener that never answers a connection attempt: its backlog is full, so the kernel
// drops every further SYN and connecting stays pending.
class SilentListener {
 public:
  explicit SilentListener(const std::string& address, std::uint16_t port = 0) : acceptor_(io_) {
    const tcp::endpoint endpoint(net::ip::make_address_v4(address), port);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    acceptor_.listen(0);
    // A backlog of 0 still queues one connection; a second attempt makes sure it is full.
    for (int i = 0; i < 2; ++i) {
      auto& filler = fillers_.emplace_back(io_);
      filler.open(tcp::v4());
      filler.non_blocking(true);
      const auto to = acceptor_.local_endpoint();
      (void)::connect(filler.native_handle(), to.data(), static_cast<socklen_t>(to.size()));
    }
  }
  [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  net::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<tcp::socket> fillers_;
};

class HttpEngineTest : public ::testing::Test {
 protected:
  // One engine for every host: `mappings` come before the fixture's own.
  ClientFactory factory_with(std::vector<std::string> mappings) {
    TransportOptions transport = fixture.transport();
    mappings.insert(mappings.end(), transport.connect_to.begin(), transport.connect_to.end());
    transport.connect_to = std::move(mappings);
    return ClientFactory(runtime.executor(), std::move(transport));
  }
  std::string fixture_port() const { return std::to_string(fixture.port()); }

  testing::HttpsFixture fixture{{"api.tavelo.app", "slow.tavelo.app"}};
  // Before the runtime, so that no task still asks for them once they are gone.
  TestHostName slow{"slow.test", {"127.0.0.1"}};
  TestHostName two{"two.test", {"127.0.0.2", "127.0.0.1"}};
  async::Runtime runtime;
};

async::Task<void> until_lookup_started(const TestHostName& name, int count) {
  while (name.lookups_started() < count) co_await async::sleep_for(2ms);
}

// Sends to the slow host and is cancelled once its name lookup has begun.
async::Task<bool> cancelled_during_lookup(ClientFactory factory, const TestHostName& name) {
  using namespace net::experimental::awaitable_operators;
  auto outcome = co_await (get(std::move(factory), json_api_client(), "https://slow.tavelo.app/") ||
                           until_lookup_started(name, 1));
  co_return outcome.index() == 1;
}

TEST_F(HttpEngineTest, CancelAndTimeOutDuringASlowNameLookupReturnAtOnceAndHoldUpNothingElse) {
  slow.hold();
  fixture.route("GET", "/quick", FixtureResponse{200, {}, "quick", false});
  auto factory = factory_with({"slow.tavelo.app:443:slow.test:" + fixture_port()});

  auto cancelled = start(runtime, cancelled_during_lookup(factory, slow));
  for (int i = 0; i < 500 && slow.lookups_started() < 1; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(slow.lookups_started(), 1);
  // A request that needs no lookup, started while the cancelled one is being taken down.
  auto unrelated = start(runtime, get(factory, json_api_client(), "https://api.tavelo.app/quick"));

  auto short_timeout = json_api_client();
  short_timeout.timeout = 200ms;
  auto timed_out = start(runtime, get(factory, short_timeout, "https://slow.tavelo.app/"));

  ASSERT_EQ(cancelled.wait_for(kPrompt), std::future_status::ready);
  EXPECT_TRUE(cancelled.get());
  ASSERT_EQ(unrelated.wait_for(kPrompt), std::future_status::ready);
  auto quick = unrelated.get();
  ASSERT_TRUE(quick.ok()) << quick.error();
  EXPECT_EQ(quick->body, "quick");
  ASSERT_EQ(timed_out.wait_for(kPrompt), std::future_status::ready);
  auto late = timed_out.get();
  ASSERT_FALSE(late.ok());
  EXPECT_NE(late.error().find("timed out"), std::string::npos) << late.error();
  EXPECT_EQ(slow.lookups_started(), 2);
  // Everything above ended while both lookups were still held.
  slow.release();
}

// The system's proxy settings as a slow WPAD or PAC makes them: every answer is kept but the
// held host's, which is asked for and comes only once released.
class HeldProxyLookup final : public ProxyLookup {
 public:
  explicit HeldProxyLookup(std::string held) : held_(std::move(held)) {}
  ~HeldProxyLookup() override { release(); }

  std::optional<ProxyChoice> kept(const std::string& url) override {
    if (url.find(held_) != std::string::npos) return std::nullopt;
    return ProxyChoice{};
  }
  void ask(const std::string&, std::function<void(ProxyChoice)> done) override {
    {
      const std::lock_guard lock(mutex_);
      ++asks_;
      if (!open_) {
        waiting_.push_back(std::move(done));
        return;
      }
    }
    done({});
  }

  void release() {
    std::vector<std::function<void(ProxyChoice)>> waiting;
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
      waiting.swap(waiting_);
    }
    for (auto& done : waiting) done({});
  }
  int asks() {
    const std::lock_guard lock(mutex_);
    return asks_;
  }

 private:
  std::string held_;
  std::mutex mutex_;
  std::vector<std::function<void(ProxyChoice)>> waiting_;
  bool open_ = false;
  int asks_ = 0;
};

// Sends to the slow host and is cancelled a moment later, while its proxy is asked for.
async::Task<bool> cancelled_during_proxy_lookup(ClientFactory factory) {
  using namespace net::experimental::awaitable_operators;
  auto outcome = co_await (get(std::move(factory), json_api_client(), "https://slow.tavelo.app/") ||
                           async::sleep_for(50ms));
  co_return outcome.index() == 1;
}

// One task worker, so that a lookup holding it would hold everything.
TEST(HttpEngineProxyLookup, ASlowLookupHoldsUpNoOtherTransferAndACancelOrTimeOutReturnsAtOnce) {
  testing::HttpsFixture fixture{{"api.tavelo.app", "slow.tavelo.app"}};
  fixture.route("GET", "/quick", FixtureResponse{200, {}, "quick", false});
  auto lookup = std::make_shared<HeldProxyLookup>("slow.tavelo.app");
  async::Runtime runtime(async::RuntimeOptions{1, 2});
  TransportOptions transport = fixture.transport();
  transport.system_proxy = true;
  transport.proxy_lookup = lookup;
  ClientFactory factory(runtime.executor(), std::move(transport));

  auto held = start(runtime, get(factory, json_api_client(), "https://slow.tavelo.app/quick"));
  for (int i = 0; i < 500 && lookup->asks() < 1; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(lookup->asks(), 1);
  auto unrelated = start(runtime, get(factory, json_api_client(), "https://api.tavelo.app/quick"));
  auto cancelled = start(runtime, cancelled_during_proxy_lookup(factory));
  auto short_timeout = json_api_client();
  short_timeout.timeout = 200ms;
  auto timed_out = start(runtime, get(factory, short_timeout, "https://slow.tavelo.app/quick"));

  ASSERT_EQ(unrelated.wait_for(kPrompt), std::future_status::ready);
  auto quick = unrelated.get();
  ASSERT_TRUE(quick.ok()) << quick.error();
  EXPECT_EQ(quick->body, "quick");
  ASSERT_EQ(cancelled.wait_for(kPrompt), std::future_status::ready);
  EXPECT_TRUE(cancelled.get());
  ASSERT_EQ(timed_out.wait_for(kPrompt), std::future_status::ready);
  auto late = timed_out.get();
  ASSERT_FALSE(late.ok());
  EXPECT_NE(late.error().find("proxy settings could not be read"), std::string::npos)
      << late.error();
  // Everything above ended while the first lookup was still held; the held request then goes
  // on with the answer.
  EXPECT_EQ(held.wait_for(0ms), std::future_status::timeout);
  lookup->release();
  ASSERT_EQ(held.wait_for(kPrompt), std::future_status::ready);
  auto answered = held.get();
  ASSERT_TRUE(answered.ok()) << answered.error();
  EXPECT_EQ(answered->body, "quick");
}

constexpr auto kAsTuple = net::as_tuple(net::use_awaitable);

async::Task<bool> echo_once(tcp::socket& socket, tcp::endpoint server) {
  auto [connect_error] = co_await socket.async_connect(server, kAsTuple);
  if (connect_error) co_return false;
  char byte = 'x';
  auto [write_error, written] = co_await net::async_write(socket, net::buffer(&byte, 1), kAsTuple);
  if (write_error) co_return false;
  auto [read_error, read] = co_await net::async_read(socket, net::buffer(&byte, 1), kAsTuple);
  co_return !read_error && read == 1;
}

// A neighbour on the same runtime: round trips over sockets of its own, each bounded. Counts
// the round trips whose waits never completed.
async::Task<int> echo_round_trips(tcp::endpoint server, int count) {
  const auto executor = co_await net::this_coro::executor;
  int lost = 0;
  for (int i = 0; i < count; ++i) {
    tcp::socket socket(executor);
    auto done = co_await async::with_timeout(echo_once(socket, server), 2s);
    if (!done || !*done) ++lost;
  }
  co_return lost;
}

async::Task<void> echo_back(tcp::socket socket) {
  char byte = 0;
  auto [read_error, read] = co_await net::async_read(socket, net::buffer(&byte, 1), kAsTuple);
  if (read_error) co_return;
  (void)co_await net::async_write(socket, net::buffer(&byte, 1), kAsTuple);
}

void ignore(std::exception_ptr) {}

async::Task<void> echo_server(std::shared_ptr<tcp::acceptor> acceptor) {
  for (;;) {
    auto [error, socket] = co_await acceptor->async_accept(kAsTuple);
    if (error) co_return;
    net::co_spawn(acceptor->get_executor(), echo_back(std::move(socket)), ignore);
  }
}

// Transfers to an address that never answers, each cancelled while it is still connecting.
async::Task<int> cancelled_connects(ClientFactory factory, int count) {
  using namespace net::experimental::awaitable_operators;
  int cancelled = 0;
  for (int i = 0; i < count; ++i) {
    auto outcome = co_await (get(factory, json_api_client(), "https://api.tavelo.app/") ||
                             async::sleep_for(std::chrono::microseconds(200 * (i % 8))));
    if (outcome.index() == 1) ++cancelled;
  }
  co_return cancelled;
}

TEST_F(HttpEngineTest, ManyCancelledConnectsLeaveTheSocketsOfOtherTasksAlone) {
  SilentListener silent("127.0.0.1");
  auto factory = factory_with({"api.tavelo.app:443:127.0.0.1:" + std::to_string(silent.port())});
  auto acceptor = std::make_shared<tcp::acceptor>(
      runtime.executor(), tcp::endpoint(net::ip::address_v4::loopback(), 0));
  const auto server = acceptor->local_endpoint();
  net::co_spawn(runtime.executor(), echo_server(acceptor), ignore);

  constexpr int kNeighbours = 6;
  constexpr int kRoundTrips = 2000;
  constexpr int kCancellers = 6;
  constexpr int kCancels = 1000;
  std::vector<std::future<int>> neighbours;
  std::vector<std::future<int>> cancellers;
  for (int i = 0; i < kNeighbours; ++i)
    neighbours.push_back(start(runtime, echo_round_trips(server, kRoundTrips)));
  for (int i = 0; i < kCancellers; ++i)
    cancellers.push_back(start(runtime, cancelled_connects(factory, kCancels)));
  int lost = 0;
  for (auto& neighbour : neighbours) {
    ASSERT_EQ(neighbour.wait_for(60s), std::future_status::ready);
    lost += neighbour.get();
  }
  int cancelled = 0;
  for (auto& canceller : cancellers) {
    ASSERT_EQ(canceller.wait_for(60s), std::future_status::ready);
    cancelled += canceller.get();
  }
  EXPECT_EQ(lost, 0) << "of " << kNeighbours * kRoundTrips << " round trips";
  EXPECT_EQ(cancelled, kCancellers * kCancels);
  net::post(runtime.executor(), [acceptor] { acceptor->close(); });
}

TEST_F(HttpEngineTest, AHostWhoseFirstAddressDoesNotAnswerIsReachedThroughItsNext) {
  fixture.route("GET", "/m", FixtureResponse{200, {}, "reached", false});
  // The first address has the fixture's port on another loopback address, and never answers.
  SilentListener silent("127.0.0.2", fixture.port());
  auto factory = factory_with({"api.tavelo.app:443:two.test:" + fixture_port()});
  auto options = json_api_client();
  options.timeout = 20s;
  // The first of the two addresses gets half of it before the next one is tried.
  options.connect_timeout = 2s;
  auto reply = start(runtime, get(factory, options, "https://api.tavelo.app/m"));
  ASSERT_EQ(reply.wait_for(15s), std::future_status::ready);
  auto response = reply.get();
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "reached");
}

// Node's HTTP/2 server (tests/http/h2_server.mjs) as a child, for transfers that share one
// connection. Reads what the server prints, line by line.
class Http2Server {
 public:
  Http2Server() {
    const auto certificates = testing::make_test_certificates({"api.tavelo.app"});
    ca_pem_ = certificates.ca_pem;
    testing::write_text(dir_ / "cert.pem", certificates.server_certificate_pem);
    testing::write_text(dir_ / "key.pem", certificates.server_key_pem);
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], 0);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    const std::string cert = (dir_ / "cert.pem").string();
    const std::string key = (dir_ / "key.pem").string();
    std::string node = TAVELO_NODE;
    std::string script = TAVELO_H2_SERVER;
    char* argv[] = {node.data(), script.data(), const_cast<char*>(cert.c_str()),
                    const_cast<char*>(key.c_str()), nullptr};
    if (posix_spawn(&pid_, node.c_str(), &files, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Http2Server() {
    if (input_ >= 0) ::close(input_);  // the server ends with its input
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  Http2Server(const Http2Server&) = delete;
  Http2Server& operator=(const Http2Server&) = delete;

  // The next line the server prints; empty when none comes within `bound`.
  std::string next_line(std::chrono::milliseconds bound = 20s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd ready{output_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
      char chunk[256];
      const auto read = ::read(output_, chunk, sizeof chunk);
      if (read <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(read));
    }
  }
  [[nodiscard]] const std::string& ca_pem() const { return ca_pem_; }

 private:
  testing::TempDir dir_{"tavelo-h2-"};
  std::string ca_pem_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

// The HTTP/2 server, and clients whose connections to the API host go to it.
class HttpEngineSharedConnection : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(port.empty()) << "the HTTP/2 server did not start"; }
  // A factory of its own has connections of its own.
  ClientFactory new_factory() {
    return ClientFactory(
        runtime.executor(),
        TransportOptions{{"api.tavelo.app:443:127.0.0.1:" + port}, server.ca_pem()});
  }

  Http2Server server;
  const std::string port = server.next_line();
  async::Runtime runtime;
  ClientFactory factory = new_factory();
};

TEST_F(HttpEngineSharedConnection, ATransferGoesOnWhenTheFirstOnItsConnectionHasEnded) {
  auto first = start(runtime, get(factory, json_api_client(), "https://api.tavelo.app/after/300"));
  // Once the first request has arrived, its connection is up and curl multiplexes the second
  // onto it; that socket was first reported for the first transfer, which ends first.
  ASSERT_EQ(server.next_line(), "request /after/300");
  auto second =
      start(runtime, get(factory, json_api_client(), "https://api.tavelo.app/after/1000"));
  ASSERT_EQ(first.wait_for(kPrompt), std::future_status::ready);
  auto early = first.get();
  ASSERT_TRUE(early.ok()) << early.error();
  ASSERT_EQ(second.wait_for(kPrompt), std::future_status::ready);
  auto late = second.get();
  ASSERT_TRUE(late.ok()) << late.error();
  EXPECT_EQ(late->body, "1") << "connections the server had: the second did not share the first's";
}

async::Task<Result<Response>> send(ClientFactory factory, std::string method, std::string url,
                                   std::optional<RequestBody> body) {
  auto client = factory.make(json_api_client());
  if (!client) co_return client.failure();
  Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = std::move(body);
  co_return co_await client->send(std::move(request));
}

// A stream the server refused unprocessed (RST_STREAM with REFUSED_STREAM, which promises the
// request was not acted on) goes once more whatever its method, on a new connection or one in
// use; a second refusal fails it as not received. A connection reset before the answer still
// sends no POST twice.
TEST_F(HttpEngineSharedConnection, ARequestOnAStreamRefusedUnprocessedGoesOnceMore) {
  struct Case {
    std::string method;
    std::string path;  // one of its own, so the server's count starts afresh
    bool connection_in_use;
    int arrived;          // requests the server saw
    std::string outcome;  // the answer's body, or a part of the error
  };
  const Case cases[] = {
      {"POST", "/refuse/1/new", false, 2, "the body"},
      {"POST", "/refuse/1/in-use", true, 2, "the body"},
      {"GET", "/refuse/1/get", true, 2, ""},
      {"POST", "/refuse/2/twice", true, 2, "refused the request twice without processing it"},
      {"POST", "/reset/post", true, 1, "may have received it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    if (c.connection_in_use) {
      ASSERT_TRUE(start(runtime, get(factory, json_api_client(), "https://api.tavelo.app/after/0"))
                      .get()
                      .ok());
      ASSERT_EQ(server.next_line(), "request /after/0");
    } else {
      factory = new_factory();
    }
    auto reply = start(
        runtime, send(factory, c.method, "https://api.tavelo.app" + c.path,
                      c.method == "POST" ? std::optional<RequestBody>("the body") : std::nullopt));
    ASSERT_EQ(reply.wait_for(kPrompt), std::future_status::ready);
    auto response = reply.get();
    int arrived = 0;
    while (server.next_line(std::chrono::milliseconds(300)) == "request " + c.path) ++arrived;
    EXPECT_EQ(arrived, c.arrived);
    if (c.arrived == 2 && c.outcome.find("refused") == std::string::npos) {
      ASSERT_TRUE(response.ok()) << response.error();
      EXPECT_EQ(response->body, c.outcome);
    } else {
      ASSERT_FALSE(response.ok());
      EXPECT_NE(response.error().find(c.outcome), std::string::npos) << response.error();
    }
  }
}

}  // namespace
}  // namespace tavelo::http

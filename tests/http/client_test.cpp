/*
 * Exercises the HTTP client end to end against a local TLS server that answers under real host
 * names. A ClientFactory, built from the runtime's executor and a transport that leads to the
 * fixture, makes a client for given options; the client sends a request as a coroutine, and
 * run_task blocks the test until the result is there. The fixture answers by route and records
 * what arrived, so tests can compare both ends. The later tests follow the connection numbers in
 * those records, so the order of their requests matters.
 */
#include "http/client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "async/runtime.h"
#include "async/timeout.h"
#include "http/client_kinds.h"
#include "support/https_fixture.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tavelo::http {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::run_task;

// GoogleTest constructs a new object for each test, so routes and recorded requests start out
// empty every time.
class HttpClientTest : public ::testing::Test {
 protected:
  Result<Response> send(Request request, ClientOptions options = json_api_client()) {
    return run_task(
        runtime, [](ClientFactory& f, ClientOptions o, Request r) -> async::Task<Result<Response>> {
          // Making a client can itself fail. That error is returned as if the send had failed, so
          // callers have one result to check.
          auto client = f.make(std::move(o));
          if (!client) co_return client.failure();
          co_return co_await client->send(std::move(r));
        }(factory, std::move(options), std::move(request)));
  }

  testing::HttpsFixture fixture;
  async::Runtime runtime;
  // Declared after fixture and runtime because its initializer uses both.
  ClientFactory factory{runtime.executor(), fixture.transport()};
};

TEST_F(HttpClientTest, ReachesTheRealHostNameOverVerifiedTlsWithHeadersInOrder) {
  fixture.route("GET", "/api/mobile/me",
                FixtureResponse{200, {{"X-Reply", "yes"}}, R"({"ok":true})", false});
  auto response = send(Request{"GET",
                               "https://api.tavelo.app/api/mobile/me?x=1",
                               {{"Accept", "application/json"},
                                {"x-first", "1"},
                                {"Authorization", "Bearer secret", true},
                                {"x-empty", ""}},
                               std::nullopt,
                               nullptr});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, R"({"ok":true})");
  EXPECT_EQ(response->header("x-reply"), "yes");

  const auto requests = fixture.requests();
  ASSERT_EQ(requests.size(), 1u);
  const FixtureRequest& seen = requests[0];
  EXPECT_EQ(seen.target, "/api/mobile/me?x=1");
  // Port 443 is the default for https and is left out of Host; a request to port 8443 has to name
  // it.
  EXPECT_EQ(seen.header("Host"), "api.tavelo.app");
  EXPECT_EQ(seen.header("User-Agent"), "TaveloDesktop/0.1.104");
  EXPECT_EQ(seen.header("Accept"), "application/json");
  EXPECT_EQ(seen.header("Authorization"), "Bearer secret");
  // An empty value must still arrive as a header. The comparison would fail for an absent one,
  // which is an empty optional and not an empty string.
  EXPECT_EQ(seen.header("x-empty"), "");
  EXPECT_FALSE(seen.header("Expect"));
}

TEST_F(HttpClientTest, SendsThePathExactlyAsWrittenWithDotSegmentsKept) {
  // Resolving the dot segments would turn this path into /a/session, which a server may treat as a
  // different resource.
  auto response = send(
      Request{"GET", "https://api.tavelo.app/a/./b/../session?q=1", {}, std::nullopt, nullptr});
  ASSERT_TRUE(response.ok()) << response.error();
  const auto requests = fixture.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/a/./b/../session?q=1");
}

TEST_F(HttpClientTest, SendsMethodsAndBodiesAsGiven) {
  // Method names are case-sensitive, so the lower-case get has its own route and must reach the
  // server without being changed to GET.
  for (const char* method : {"POST", "PATCH", "PUT", "DELETE", "HEAD", "GET", "get"}) {
    fixture.route(method, "/m", FixtureResponse{200, {}, "reply", false});
  }
  // An empty expected_length means that the Content-Length header must be absent, which is not the
  // same as a length of 0.
  struct Case {
    const char* method;
    std::optional<std::string> body;
    const char* content_type;
    std::string expected_body;
    std::optional<std::string> expected_length;
  };
  // The JSON body counts 7 bytes. A POST without a body still announces length 0, just like a PUT
  // with an empty one, while DELETE and get without a body send no length at all.
  const Case cases[] = {
      {"POST", R"({"a":1})", "application/json", R"({"a":1})", "7"},
      {"PATCH", "x", "application/json", "x", "1"},
      {"PUT", "", nullptr, "", "0"},
      {"POST", std::nullopt, nullptr, "", "0"},
      {"DELETE", std::nullopt, nullptr, "", std::nullopt},
      {"get", std::nullopt, nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Request request{c.method, "https://api.tavelo.app/m", {}, std::nullopt, nullptr};
    if (c.body) request.body = *c.body;
    if (c.content_type) request.headers.push_back({"Content-Type", c.content_type});
    auto response = send(std::move(request));
    ASSERT_TRUE(response.ok()) << response.error();
    const auto seen = fixture.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.expected_body);
    EXPECT_EQ(seen.header("Content-Length"), c.expected_length);
    // Without a content type in the request, the client must not add a default of its own, not
    // even when there is a body.
    EXPECT_EQ(seen.header("Content-Type"),
              c.content_type ? std::optional<std::string>(c.content_type) : std::nullopt);
  }

  auto head = send(Request{"HEAD", "https://api.tavelo.app/m", {}, std::nullopt, nullptr});
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  // The length describes the body a GET would have returned, the 5 bytes of "reply". None of them
  // follow a HEAD, so a client that waited for them would hang.
  EXPECT_EQ(head->header("Content-Length"), "5");
}

TEST_F(HttpClientTest, RefusesHeadersAndMethodsThatCouldSplitTheRequestBeforeConnecting) {
  // The value with a NUL is built with an explicit length of 3, as a plain literal would end at
  // the NUL and look like a harmless "a". The last three entries have valid values but names that
  // are not HTTP tokens: one with a space, one with a colon and an empty one.
  const Header bad_headers[] = {
      {"X-Test", "a\r\nInjected: 1"},
      {"X-Test", "a\nb"},
      {"X-Test", "a\rb"},
      {"X-Test", std::string("a\0b", 3)},
      {"X Test", "a"},
      {"X-Test:", "a"},
      {"", "a"},
  };
  for (const auto& header : bad_headers) {
    auto response =
        send(Request{"GET", "https://api.tavelo.app/m", {header}, std::nullopt, nullptr});
    EXPECT_FALSE(response.ok()) << header.name;
  }
  for (const char* method : {"", "GE T", "GET\r\n", "G(T"}) {
    auto response = send(Request{method, "https://api.tavelo.app/m", {}, std::nullopt, nullptr});
    EXPECT_FALSE(response.ok()) << method;
  }
  EXPECT_TRUE(fixture.requests().empty());
  // A tab is legal inside a header value, so the check may not simply refuse every control
  // character.
  EXPECT_TRUE(check_header({"X-Tab", "a\tb"}).ok());
}

TEST_F(HttpClientTest, ReturnsARedirectInsteadOfFollowingIt) {
  fixture.route("GET", "/moved",
                FixtureResponse{302, {{"Location", "https://api.tavelo.app/target"}}, "", false});
  // The target has a working route, so a count of 0 means that the client never asked for it.
  fixture.route("GET", "/target", FixtureResponse{200, {}, "target", false});
  auto response = send(Request{"GET", "https://api.tavelo.app/moved", {}, std::nullopt, nullptr});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(fixture.count("GET", "/target"), 0u);

  // Following redirects is off in the JSON API options and has to be switched on per client. The
  // same route then leads to the target's body.
  auto options = json_api_client();
  options.follow_redirects = true;
  auto followed =
      send(Request{"GET", "https://api.tavelo.app/moved", {}, std::nullopt, nullptr}, options);
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(followed->body, "target");
}

TEST_F(HttpClientTest, RefusesAServerThatTheTrustStoreDoesNotVouchFor) {
  auto transport = fixture.transport();
  transport.ca_pem.clear();  // the system store, which does not know the test CA
  ClientFactory untrusting(runtime.executor(), transport);
  fixture.route("GET", "/m", FixtureResponse{200, {}, "secret", false});
  auto response = run_task(runtime, [](ClientFactory& f) -> async::Task<Result<Response>> {
    // A named request: g++ 12 mishandles braced temporaries inside co_await.
    Request request;
    request.url = "https://api.tavelo.app/m";
    co_return co_await f.make(json_api_client())->send(std::move(request));
  }(untrusting));
  EXPECT_FALSE(response.ok());
  // The handshake fails before the request is written, so neither its path nor its headers reach
  // the unverified server.
  EXPECT_TRUE(fixture.requests().empty());
}

TEST_F(HttpClientTest, RefusesPlainHttp) {
  auto response = send(Request{"GET", "http://api.tavelo.app/m", {}, std::nullopt, nullptr});
  EXPECT_FALSE(response.ok());
}

TEST_F(HttpClientTest, CancellingTheTaskStopsATransferThatNeverGetsAnAnswer) {
  // The final true makes the fixture accept the request and never answer it.
  fixture.route("GET", "/hang", FixtureResponse{200, {}, "", true});
  auto options = json_api_client();
  options.timeout = std::chrono::hours(1);  // only the cancellation can end it
  auto client = factory.make(options);
  ASSERT_TRUE(client.ok());
  auto finished = run_task(runtime, [](Client c) -> async::Task<bool> {
    Request request;
    request.url = "https://api.tavelo.app/hang";
    auto outcome =
        co_await async::with_timeout(c.send(std::move(request)), std::chrono::milliseconds(300));
    // No value means that the 300 ms ran out and the send was abandoned. A send that failed by
    // itself would still give a value, holding its error.
    co_return outcome.has_value();
  }(*client));
  EXPECT_FALSE(finished);
  // The request did reach the server, so the cancellation hit a running transfer and not one that
  // had yet to start.
  EXPECT_EQ(fixture.count("GET", "/hang"), 1u);
}

TEST_F(HttpClientTest, EndsWithAnErrorWhenTheTimeOutPasses) {
  fixture.route("GET", "/hang", FixtureResponse{200, {}, "", true});
  auto options = json_api_client();
  // This limit belongs to the client, so the send itself returns an error with a text. An outer
  // with_timeout would leave no result at all.
  options.timeout = std::chrono::milliseconds(300);
  auto response =
      send(Request{"GET", "https://api.tavelo.app/hang", {}, std::nullopt, nullptr}, options);
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().find("timed out"), std::string::npos) << response.error();
}

TEST_F(HttpClientTest, StreamsARequestBodyFromAFileAndTheResponseBodyToASink) {
  const std::string payload(300'000, 'x');
  // Returning the body twice gives 300,000 bytes up and 600,000 down, so the two directions cannot
  // be confused by size.
  fixture.route("PUT", "/upload", [](const FixtureRequest& r) {
    return FixtureResponse{200, {}, r.body + r.body, false};
  });
  const auto path = std::filesystem::temp_directory_path() / "tavelo-http-body-test.bin";
  {
    std::ofstream out(path, std::ios::binary);
    // The payload lies between two markers. Offset 4 skips "head" and the length stops before
    // "tail", so a wrong start or end would show up in the uploaded bytes.
    out << "head" << payload << "tail";
  }
  std::string received;
  std::size_t chunks = 0;
  // The sink writes to local variables by reference, which works because send does not return
  // before the transfer is over.
  Request request{"PUT",
                  "https://api.tavelo.app/upload",
                  {},
                  FileBody{path, 4, payload.size()},
                  [&](std::string_view chunk) -> Result<void> {
                    received.append(chunk);
                    ++chunks;
                    return {};
                  }};
  auto response = send(std::move(request));
  std::filesystem::remove(path);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(fixture.requests().back().body, payload);
  EXPECT_EQ(received.size(), 2 * payload.size());
  // More than one call shows that the body is handed on in pieces as it arrives and is not
  // collected first.
  EXPECT_GT(chunks, 1u);
  // With a sink in place the body goes there only and is not kept in the response as well.
  EXPECT_TRUE(response->body.empty());

  auto refused = send(Request{"GET",
                              "https://api.tavelo.app/upload",
                              {},
                              std::nullopt,
                              [](std::string_view) -> Result<void> { return fail("disk full"); }});
  // GET has no route here, but the 404 body still reaches the sink and stops the transfer.
  ASSERT_FALSE(refused.ok());
  // The sink's own error text becomes the result, so a caller can tell a local failure from a
  // network one.
  EXPECT_EQ(refused.error(), "disk full");
}

TEST_F(HttpClientTest, StreamsTheBodyFromAnOpenDescriptorWithoutReopeningThePath) {
  fixture.route("PUT", "/upload", [](const FixtureRequest& r) {
    return FixtureResponse{200, {}, std::to_string(r.body.size()), false};
  });
  const auto path = std::filesystem::temp_directory_path() / "tavelo-http-fd-test.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(70'000, 'a');
  }
  // Opened before the path is removed. On POSIX systems an open descriptor keeps the file's
  // contents readable after its name is gone.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A shared_ptr made with a deleter calls it even for a null pointer, so the descriptor is closed
  // when the last copy of owner goes away. The copy in the body keeps it open during the transfer.
  auto owner = std::shared_ptr<const void>(nullptr, [fd](const void*) { ::close(fd); });
  // The path now names another file; only the checked descriptor holds the picked bytes.
  std::filesystem::remove(path);
  {
    std::ofstream out(path, std::ios::binary);
    out << "planted";
  }
  // The path now leads to the 7 bytes of "planted", so reopening it could not yield the 70,000
  // bytes that are expected.
  FileBody body{path, 0, 70'000};
  body.fd = fd;
  body.owner = owner;
  auto response =
      send(Request{"PUT", "https://api.tavelo.app/upload", {}, std::move(body), nullptr});
  std::filesystem::remove(path);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(fixture.requests().back().body, std::string(70'000, 'a'));
}

TEST_F(HttpClientTest, AHeadCheckStopsTheTransferBeforeTheBodyWithItsOwnText) {
  // The head declares a long body and the server then stalls: only the head check ends it.
  FixtureResponse stalling{200, {{"X-Kind", "stream"}}, "first bytes", false};
  stalling.stall_after_body_of = 10'000'000;
  fixture.route("GET", "/stream", stalling);
  auto options = json_api_client();
  options.timeout = std::chrono::hours(1);
  std::size_t body_bytes = 0;
  Request request{"GET",
                  "https://api.tavelo.app/stream",
                  {},
                  std::nullopt,
                  [&](std::string_view chunk) -> Result<void> {
                    body_bytes += chunk.size();
                    return {};
                  }};
  int seen_status = 0;
  // Runs once the status and headers are in and before the sink sees any data. An error returned
  // here ends the transfer and becomes its result.
  request.on_head = [&](const Response& head) -> Result<void> {
    seen_status = head.status;
    if (head.header("X-Kind") == "stream") return fail("not a range");
    return {};
  };
  auto response = send(std::move(request), options);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "not a range");
  EXPECT_EQ(seen_status, 200);
  // The server did send 11 bytes of body, yet none may reach the sink once the head has been
  // refused.
  EXPECT_EQ(body_bytes, 0u);
}

TEST_F(HttpClientTest, ABodyHeldInMemoryEndsTheTransferAtItsBoundWithAClearError) {
  // The head promises 100 MB; 33 MiB come and the server then stalls: only the bound ends it.
  FixtureResponse huge{200, {}, std::string(33 * 1024 * 1024, 'x'), false};
  huge.stall_after_body_of = 100'000'000;
  fixture.route("GET", "/huge", huge);
  auto options = json_api_client();
  options.timeout = std::chrono::seconds(20);
  Request request;
  request.url = "https://api.tavelo.app/huge";
  auto response = send(std::move(request), options);
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().find("larger than 32 MiB"), std::string::npos) << response.error();
}

TEST_F(HttpClientTest, TheConnectTimeOutEndsAServerThatNeverCompletesTheHandshake) {
  // A listener that accepts TCP but never speaks TLS.
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port. The kernel completes TCP connections for a
  // listening socket even if accept is never called, so the client connects and then waits in the
  // TLS handshake.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::address_v4::loopback(), 0});
  TransportOptions transport;
  // The entry names the host and port of the URL, then the address and port to use instead, so the
  // request for port 443 ends up at the silent listener.
  transport.connect_to.push_back("api.tavelo.app:443:127.0.0.1:" +
                                 std::to_string(silent.local_endpoint().port()));
  transport.ca_pem = fixture.ca_pem();
  ClientFactory factory_to_silent(runtime.executor(), transport);
  auto options = json_api_client();
  options.timeout = std::chrono::hours(1);
  // The connect limit has to cover the TLS handshake as well as the TCP connection. With the
  // overall limit at an hour, nothing else would end this transfer soon.
  options.connect_timeout = std::chrono::milliseconds(300);
  auto response =
      run_task(runtime, [](ClientFactory& f, ClientOptions o) -> async::Task<Result<Response>> {
        Request request;
        request.url = "https://api.tavelo.app/m";
        co_return co_await f.make(std::move(o))->send(std::move(request));
      }(factory_to_silent, options));
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().find("SSL connection timeout"), std::string::npos) << response.error();
}

// Factory and body are taken by value, so they live in the coroutine frame and do not depend on
// the loop iteration that spawned the task.
async::Task<Result<Response>> echo(ClientFactory factory, std::string body) {
  auto client = factory.make(json_api_client());
  if (!client) co_return client.failure();
  Request request;
  request.method = "POST";
  request.url = "https://api.tavelo.app/echo";
  request.body = std::move(body);
  co_return co_await client->send(std::move(request));
}

// Carries the result of a spawned task to the waiting test thread. The shared pointer keeps the
// promise alive until the coroutine has set it, even if the test has already given up on the
// reply.
async::Task<void> echo_into(ClientFactory factory, std::string body,
                            std::shared_ptr<std::promise<Result<Response>>> out) {
  out->set_value(co_await echo(std::move(factory), std::move(body)));
}

TEST_F(HttpClientTest, ManyTransfersRunSideBySideOnOneEngine) {
  fixture.route("POST", "/echo", [](const FixtureRequest& r) {
    return FixtureResponse{200, {}, r.body, false};
  });
  constexpr int kTransfers = 24;
  std::vector<std::future<Result<Response>>> replies;
  for (int i = 0; i < kTransfers; ++i) {
    // Bodies large enough to need several socket events each way.
    std::string body(200'000 + i, static_cast<char>('a' + i % 26));
    auto promise = std::make_shared<std::promise<Result<Response>>>();
    replies.push_back(promise->get_future());
    runtime.spawn(echo_into(factory, std::move(body), promise));
  }
  // Waiting starts only after everything has been spawned, since a wait in the first loop would
  // run the transfers one by one. The 20-second bound turns a stuck transfer into a failure.
  for (int i = 0; i < kTransfers; ++i) {
    ASSERT_EQ(replies[i].wait_for(std::chrono::seconds(20)), std::future_status::ready) << i;
    auto reply = replies[i].get();
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->body, std::string(200'000 + i, static_cast<char>('a' + i % 26)));
  }
}

// Connections and TLS sessions outlive a request, but a connection serves only the host and
// port it was opened for, and each request keeps its own client's settings on it.
class HttpConnectionReuseTest : public ::testing::Test {
 protected:
  HttpConnectionReuseTest() {
    auto transport = fixture.transport();
    // Port 8443 leads to the same fixture, so the two ports differ only in the URL and not in the
    // server behind them.
    transport.connect_to.push_back("api.tavelo.app:8443:127.0.0.1:" +
                                   std::to_string(fixture.port()));
    factory.emplace(runtime.executor(), std::move(transport));
    fixture.route("GET", "/m", FixtureResponse{200, {}, "m", false});
  }

  // Makes a new client for each call but uses the one shared factory, so any reuse the tests see
  // comes from the factory and not from a client that was kept.
  Result<Response> get(std::string url, ClientOptions options = json_api_client()) {
    return run_task(
        runtime,
        [](ClientFactory& f, ClientOptions o, std::string u) -> async::Task<Result<Response>> {
          auto client = f.make(std::move(o));
          if (!client) co_return client.failure();
          Request request;
          request.url = std::move(u);
          co_return co_await client->send(std::move(request));
        }(*factory, std::move(options), std::move(url)));
  }

  // Lists the connection number of each recorded request. Numbers start at 1 and rise as
  // connections are opened, so a repeated number means reuse.
  [[nodiscard]] std::vector<int> connections() const {
    std::vector<int> seen;
    for (const auto& request : fixture.requests()) seen.push_back(request.connection);
    return seen;
  }

  testing::HttpsFixture fixture{{"api.tavelo.app", "files.tavelo.app"}};
  async::Runtime runtime;
  // Optional so that the constructor can extend the transport before the factory is built from it.
  std::optional<ClientFactory> factory;
};

TEST_F(HttpConnectionReuseTest, AConnectionIsReusedOnlyForTheSameHostAndPort) {
  for (const char* url :
       {"https://api.tavelo.app/m", "https://api.tavelo.app/m", "https://api.tavelo.app:8443/m",
        "https://files.tavelo.app/m", "https://api.tavelo.app/m", "https://api.tavelo.app:8443/m",
        "https://files.tavelo.app/m"}) {
    auto response = get(url);
    ASSERT_TRUE(response.ok()) << url << ": " << response.error();
  }
  // The second request reuses connection 1, the other port opens 2 and the other host opens 3. The
  // last three requests return to 1, 2 and 3, so opening a new connection did not close the idle
  // ones.
  EXPECT_EQ(connections(), (std::vector<int>{1, 1, 2, 3, 1, 2, 3}));
  for (const auto& request : fixture.requests()) {
    EXPECT_EQ(request.header("Host"), request.connection == 1   ? "api.tavelo.app"
                                      : request.connection == 2 ? "api.tavelo.app:8443"
                                                                : "files.tavelo.app");
  }
}

TEST_F(HttpConnectionReuseTest, ABurstOfParallelRequestsKeepsItsConnectionsForTheNextOne) {
  // Requests started together each open a connection, as none is idle yet.
  constexpr int kBurst = 8;
  // The lambda returns nothing because ASSERT macros need a void function. A failed one leaves
  // only the lambda, and the test goes on after it.
  const auto burst = [this] {
    std::vector<std::future<Result<Response>>> replies;
    for (int i = 0; i < kBurst; ++i) {
      auto promise = std::make_shared<std::promise<Result<Response>>>();
      replies.push_back(promise->get_future());
      runtime.spawn([](ClientFactory f,
                       std::shared_ptr<std::promise<Result<Response>>> out) -> async::Task<void> {
        Request request;
        request.url = "https://api.tavelo.app/m";
        out->set_value(co_await f.make(json_api_client())->send(std::move(request)));
      }(*factory, promise));
    }
    for (auto& reply : replies) {
      ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      auto response = reply.get();
      ASSERT_TRUE(response.ok()) << response.error();
    }
  };
  burst();
  // As numbers count up from 1, the highest one is also how many connections have been opened so
  // far.
  const auto opened = std::ranges::max(connections());
  // Not exactly 8, because an early reply can free its connection for a later request of the same
  // burst.
  ASSERT_GT(opened, 4) << "the burst ran side by side";
  // A lone request between bursts, as a poll makes, then the next burst: all on the same ones.
  ASSERT_TRUE(get("https://api.tavelo.app/m").ok());
  burst();
  // An unchanged maximum means that no new connection was opened. If only some of the burst's
  // connections had been kept, the second burst would have raised it.
  EXPECT_EQ(std::ranges::max(connections()), opened);
}

TEST_F(HttpConnectionReuseTest, ANewConnectionToTheSameHostResumesItsTlsSession) {
  FixtureResponse bye{200, {}, "bye", false};
  // Closing the connection after this reply forces the next request to open a new one, which is
  // the only case in which resuming a session can be observed.
  bye.close_connection = true;
  fixture.route("GET", "/bye", bye);
  ASSERT_TRUE(get("https://api.tavelo.app/bye").ok());
  ASSERT_TRUE(get("https://api.tavelo.app/m").ok());
  ASSERT_TRUE(get("https://files.tavelo.app/m").ok());
  const auto requests = fixture.requests();
  // Three separate connections are a precondition for the checks below, because a reused
  // connection makes no new handshake.
  ASSERT_EQ(connections(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(requests[0].resumed_session);
  EXPECT_TRUE(requests[1].resumed_session);
  EXPECT_FALSE(requests[2].resumed_session) << "a session is resumed only with its own host";
}

TEST_F(HttpConnectionReuseTest,
       ARequestTheServerReadOnADroppedConnectionGoesOutAgainOnlyIfIdempotent) {
  // A request on a connection that served one before is read, then dropped unanswered, as if
  // the server had just given that connection up as idle; on a new connection it is answered.
  const auto drop_on_reused = [this](const FixtureRequest& request) {
    // The current request is already in the record when its handler runs. A count of 1 therefore
    // means that it is the first on its connection, and a higher count that the connection has
    // been used before.
    const auto on_same = std::ranges::count_if(fixture.requests(), [&](const FixtureRequest& r) {
      return r.connection == request.connection;
    });
    FixtureResponse response{200, {}, request.body, false};
    response.drop_connection = on_same > 1;
    return response;
  };
  for (const char* method : {"POST", "PATCH", "PUT"})
    fixture.route(method, "/echo", drop_on_reused);
  const testing::TempDir dir{"tavelo-http-body-"};
  const auto path = dir.path() / "body.txt";
  // Offset 2 and length 9 cut exactly "file body" out of this text, leaving out the dashes at both
  // ends.
  testing::write_text(path, "--file body--");
  struct Case {
    std::string method;
    std::optional<RequestBody> body;
    std::string sent;
    int deliveries;  // 1: fails; 2: answered from a new connection, the body whole
  };
  // The server has read each request before dropping it and may have acted on it, so POST and
  // PATCH are not repeated, not even without a body. PUT is idempotent and is sent a second time,
  // for which the file must be read from offset 2 again.
  const std::vector<Case> cases{
      {"POST", std::string("text body"), "text body", 1},
      {"POST", FileBody{.path = path, .offset = 2, .length = 9}, "file body", 1},
      {"POST", std::nullopt, "", 1},
      {"PATCH", std::string("patch"), "patch", 1},
      {"PUT", FileBody{.path = path, .offset = 2, .length = 9}, "file body", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.sent);
    // Marks where this case's records begin, as the fixture keeps those of the earlier cases too.
    const auto before = fixture.requests().size();
    // Leaves an idle connection that has already served a request, so that the request under test
    // goes out on it and is dropped.
    ASSERT_TRUE(get("https://api.tavelo.app/m").ok());
    auto response =
        run_task(runtime, [](ClientFactory& f, Case sent) -> async::Task<Result<Response>> {
          Request request;
          request.method = sent.method;
          request.url = "https://api.tavelo.app/echo";
          request.body = std::move(sent.body);
          co_return co_await f.make(json_api_client())->send(std::move(request));
        }(*factory, c));
    std::vector<std::string> delivered;
    const auto requests = fixture.requests();
    for (auto r = requests.begin() + static_cast<std::ptrdiff_t>(before); r != requests.end();
         ++r) {
      if (r->method == c.method) delivered.push_back(r->body);
    }
    // Compares the number of deliveries and the content of each, so a second PUT with a cut-off or
    // empty body would fail as well.
    EXPECT_EQ(delivered, std::vector<std::string>(static_cast<std::size_t>(c.deliveries), c.sent));
    if (c.deliveries == 1) {
      ASSERT_FALSE(response.ok());
      EXPECT_NE(response.error().find("not sent again"), std::string::npos) << response.error();
    } else {
      ASSERT_TRUE(response.ok()) << response.error();
      EXPECT_EQ(response->body, c.sent);
    }
  }
}

TEST_F(HttpConnectionReuseTest, ARequestKeepsItsOwnTimeOutAndUserAgentOnAReusedConnection) {
  fixture.route("GET", "/hang", FixtureResponse{200, {}, "", true});
  // Opens connection 1 with the default settings, which the next request must not inherit when it
  // reuses that connection.
  ASSERT_TRUE(get("https://api.tavelo.app/m").ok());

  auto brief = json_api_client();
  brief.timeout = std::chrono::milliseconds(300);
  brief.user_agent = "Brief/1";
  auto timed_out = get("https://api.tavelo.app/hang", brief);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_NE(timed_out.error().find("timed out"), std::string::npos) << timed_out.error();

  // The connection that timed out is not handed to the next request.
  auto after = get("https://api.tavelo.app/m");
  ASSERT_TRUE(after.ok()) << after.error();
  const auto requests = fixture.requests();
  // The brief request did run on the existing connection, so its own time limit and user agent
  // were applied there. The request after it needs connection 2, because a late answer on the
  // first could be taken for its own reply.
  ASSERT_EQ(connections(), (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(requests[0].header("User-Agent"), "TaveloDesktop/0.1.104");
  EXPECT_EQ(requests[1].header("User-Agent"), "Brief/1");
  EXPECT_EQ(requests[2].header("User-Agent"), "TaveloDesktop/0.1.104");
}

}  // namespace
}  // namespace tavelo::http

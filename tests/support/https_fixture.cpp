/*
 * Runs an HTTPS server on the loopback address inside the test process, with certificates made for
 * the given host names. One coroutine accepts connections and starts a session coroutine for each,
 * and four threads drive them all. A session reads a request, logs it, looks up its handler by
 * method and path, and sends or withholds the reply as the handler's response says. Tests add
 * routes and read the log from their own threads, so routes, discarding marks and log share one
 * mutex. The object must outlive its clients' requests, since destruction stops the server at
 * once.
 */
#include "support/https_fixture.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "support/test_certificates.h"

namespace tavelo::testing {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // The size test comes first because this form of std::equal trusts the second range to be as
  // long as the first. The casts are needed since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Returns a copy of the first field that matches when a name is repeated.
std::optional<std::string> FixtureRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

// Members are initialised in the order they are declared, and that order matters: the certificates
// need the hosts, and the acceptor needs the io context. Port 0 lets the system pick a free one.
struct HttpsFixture::Impl {
  explicit Impl(std::vector<std::string> host_names)
      : hosts(std::move(host_names)),
        certificates(make_test_certificates(hosts)),
        tls(ssl::context::tls_server),
        acceptor(io, tcp::endpoint(net::ip::address_v4::loopback(), 0)) {
    tls.use_certificate_chain(net::buffer(certificates.server_certificate_pem));
    tls.use_private_key(net::buffer(certificates.server_key_pem), ssl::context::pem);
    // Spawned before the threads start, because run() returns at once when there is no work. From
    // then on the pending accept keeps it going.
    net::co_spawn(io, accept_loop(), net::detached);
    for (int i = 0; i < 4; ++i) threads.emplace_back([this] { io.run(); });
  }

  ~Impl() {
    // Without the stop, the pending accept and the hour-long holds would keep run() from
    // returning, and the joins would wait for them.
    io.stop();
    for (auto& thread : threads) thread.join();
  }

  net::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(net::as_tuple(net::use_awaitable));
      if (error) co_return;
      // The number is taken here, before the handshake, so the first connection is 1 and one whose
      // handshake fails still uses up a number.
      net::co_spawn(acceptor.get_executor(), session(std::move(socket), ++connections),
                    net::detached);
    }
  }

  net::awaitable<void> session(tcp::socket socket, int connection) {
    ssl::stream<tcp::socket> stream(std::move(socket), tls);
    auto [handshake_error] = co_await stream.async_handshake(ssl::stream_base::server,
                                                             net::as_tuple(net::use_awaitable));
    if (handshake_error) co_return;
    const bool resumed = SSL_session_reused(stream.native_handle()) == 1;
    // Kept across requests: bytes read beyond one request belong to the next on the same
    // connection.
    beast::flat_buffer buffer;
    for (;;) {
      // The header is read alone, since the way the body is read depends on the method and path.
      bhttp::request_parser<bhttp::empty_body> head;
      // Beast checks a declared length as soon as the header is in; each route sets its limit.
      head.body_limit(boost::none);
      auto [head_error, head_size] = co_await bhttp::async_read_header(
          stream, buffer, head, net::as_tuple(net::use_awaitable));
      if (head_error) co_return;
      const auto& header = head.get();
      FixtureRequest logged;
      logged.connection = connection;
      logged.resumed_session = resumed;
      logged.method = std::string(header.method_string());
      logged.target = std::string(header.target());
      // Without a query, find gives npos and substr keeps the whole target; "/k?x=1" becomes "/k".
      logged.path = logged.target.substr(0, logged.target.find('?'));
      for (const auto& field : header) {
        logged.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      }
      // These values are copied out now because moving `head` into the body parser below leaves
      // `header` unusable.
      const auto declared_length = head.content_length();
      const unsigned version = header.version();
      const bool keep_alive = header.keep_alive();
      bool discard = false;
      {
        // The lock ends before the next co_await. A coroutine may resume on another thread, and a
        // mutex must be released by the thread that took it.
        std::lock_guard lock(mutex);
        discard = discarding.contains({logged.method, logged.path});
      }
      if (discard) {
        bhttp::request_parser<bhttp::buffer_body> parser(std::move(head));
        parser.body_limit(boost::none);
        std::vector<char> chunk(64 * 1024);
        while (!parser.is_done()) {
          parser.get().body().data = chunk.data();
          parser.get().body().size = chunk.size();
          auto [read_error, read_size] =
              co_await bhttp::async_read(stream, buffer, parser, net::as_tuple(net::use_awaitable));
          // need_buffer only says that the chunk is full, so the loop goes on with a fresh one.
          if (read_error && read_error != bhttp::error::need_buffer) co_return;
          // The parser lowers size to the room left over: if 34464 bytes go into the 65536 byte
          // chunk, size ends at 31072 and the difference is added. Only the count is kept; the
          // body stays empty.
          logged.body_size += chunk.size() - parser.get().body().size;
        }
      } else {
        // Beast's default limit for a request body held in memory.
        constexpr std::uint64_t kHeldBodyLimit = 1024 * 1024;
        // Closes the connection without an answer or a log entry. A body of exactly 1048576 bytes
        // is still accepted, and the parser's own limit below catches chunked bodies, which
        // declare no length.
        if (declared_length && *declared_length > kHeldBodyLimit) co_return;
        bhttp::request_parser<bhttp::string_body> parser(std::move(head));
        parser.body_limit(kHeldBodyLimit);
        auto [read_error, read_size] =
            co_await bhttp::async_read(stream, buffer, parser, net::as_tuple(net::use_awaitable));
        if (read_error) co_return;
        logged.body = std::move(parser.get().body());
        logged.body_size = logged.body.size();
      }
      FixtureHandler handler;
      {
        std::lock_guard lock(mutex);
        // Logged before the handler runs, so a handler that calls requests() finds its own request
        // there, and unrouted requests are logged as well.
        log.push_back(logged);
        auto it = routes.find({logged.method, logged.path});
        if (it != routes.end()) handler = it->second;
      }
      // The handler is a copy and runs outside the lock, so it may use the fixture itself. It runs
      // on a server thread, possibly for several connections at once, so state it shares needs its
      // own guard.
      FixtureResponse reply =
          handler ? handler(logged) : FixtureResponse{404, {}, "no route", false};
      if (reply.drop_connection) co_return;
      if (reply.never_answer) {
        // The suspended coroutine owns the stream, which keeps the connection open and silent
        // until the client gives up or the fixture is destroyed.
        net::steady_timer hold(stream.get_executor(), std::chrono::hours(1));
        co_await hold.async_wait(net::as_tuple(net::use_awaitable));
        co_return;
      }
      if (reply.stall_after_body_of) {
        // Written by hand because the declared length must differ from the real one. The whole
        // reply body is sent, and stall_after_body_of is the length announced: with "abc" and 10,
        // the client gets 3 bytes and waits for 7 more.
        std::string raw = "HTTP/1.1 " + std::to_string(reply.status) + " Stalling\r\n";
        for (const auto& [name, value] : reply.headers) raw += name + ": " + value + "\r\n";
        raw += "Content-Length: " + std::to_string(*reply.stall_after_body_of) + "\r\n\r\n";
        raw += reply.body;
        auto [write_error, written] =
            co_await net::async_write(stream, net::buffer(raw), net::as_tuple(net::use_awaitable));
        if (write_error) co_return;
        net::steady_timer hold(stream.get_executor(), std::chrono::hours(1));
        co_await hold.async_wait(net::as_tuple(net::use_awaitable));
        co_return;
      }
      bhttp::response<bhttp::string_body> response{static_cast<bhttp::status>(reply.status),
                                                   version};
      for (const auto& [name, value] : reply.headers) response.set(name, value);
      response.body() = logged.method == "HEAD" ? std::string() : reply.body;
      response.prepare_payload();
      // A HEAD answer carries no body but announces the length a body would have. This must follow
      // prepare_payload, which has just set the length from the empty body.
      if (logged.method == "HEAD") response.content_length(reply.body.size());
      // Stays open only if both the client and the route's reply allow it.
      response.keep_alive(keep_alive && !reply.close_connection);
      auto [write_error, written] =
          co_await bhttp::async_write(stream, response, net::as_tuple(net::use_awaitable));
      if (write_error || !response.keep_alive()) co_return;
    }
  }

  std::vector<std::string> hosts;
  TestCertificates certificates;
  net::io_context io;
  ssl::context tls;
  tcp::acceptor acceptor;
  std::vector<std::thread> threads;
  int connections = 0;  // on the accept loop only
  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, FixtureHandler> routes;
  std::set<std::pair<std::string, std::string>> discarding;
  std::vector<FixtureRequest> log;
};

HttpsFixture::HttpsFixture(std::vector<std::string> hosts)
    : impl_(std::make_unique<Impl>(std::move(hosts))) {}

HttpsFixture::~HttpsFixture() = default;

void HttpsFixture::route(std::string method, std::string path, FixtureHandler handler) {
  std::lock_guard lock(impl_->mutex);
  // Replaces an earlier handler for the same pair. Open connections see the change at their next
  // request, as the lookup is made each time.
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void HttpsFixture::route(std::string method, std::string path, FixtureResponse response) {
  route(std::move(method), std::move(path),
        [response = std::move(response)](const FixtureRequest&) { return response; });
}

void HttpsFixture::route_discarding(std::string method, std::string path,
                                    FixtureResponse response) {
  {
    // The inner block releases the mutex before route() takes it again; it is not recursive. The
    // mark is set first, so no request finds the new route while its body would still be held in
    // memory. It also stays when a later route() call replaces the reply.
    std::lock_guard lock(impl_->mutex);
    impl_->discarding.insert({method, path});
  }
  route(std::move(method), std::move(path), std::move(response));
}

std::uint16_t HttpsFixture::port() const { return impl_->acceptor.local_endpoint().port(); }

const std::string& HttpsFixture::ca_pem() const { return impl_->certificates.ca_pem; }

http::TransportOptions HttpsFixture::transport() const {
  http::TransportOptions options;
  for (const auto& host : impl_->hosts) {
    options.connect_to.push_back(host + ":443:127.0.0.1:" + std::to_string(port()));
  }
  options.ca_pem = ca_pem();
  return options;
}

std::vector<FixtureRequest> HttpsFixture::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

// Compares the path without its query, and the method with its case.
std::size_t HttpsFixture::count(std::string_view method, std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<std::size_t>(
      std::count_if(impl_->log.begin(), impl_->log.end(),
                    [&](const FixtureRequest& r) { return r.method == method && r.path == path; }));
}

}  // namespace tavelo::testing

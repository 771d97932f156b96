#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/client.h"

namespace tavelo::testing {

// One request as the fixture received it.
struct FixtureRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Bytes of body received; also counted for a route that discards its bodies.
  std::uint64_t body_size = 0;
  // Which connection it came on, counted from 1 in the order they were accepted, and whether
  // that connection's TLS handshake resumed an earlier session.
  int connection = 0;
  bool resumed_session = false;

  // The first header of that name (case-insensitive).
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct FixtureResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Keep the connection open and never answer (until the fixture stops).
  bool never_answer = false;
  // When set, the head declares this body length, `body` is sent, and the connection is then
  // held open: a server that stalls in the middle of its body.
  std::optional<std::uint64_t> stall_after_body_of = std::nullopt;
  // Answer, then close the connection.
  bool close_connection = false;
  // Close the connection without answering, as a server does with a connection it has just
  // given up as idle.
  bool drop_connection = false;

  static FixtureResponse json(int status, std::string body) {
    return FixtureResponse{status, {{"Content-Type", "application/json"}}, std::move(body), false};
  }
};

using FixtureHandler = std::function<FixtureResponse(const FixtureRequest&)>;

// A local HTTPS server on 127.0.0.1 with a CA made for this run. Clients keep the real host
// names and port 443 and reach it through `transport()`. Handlers run on the fixture's own
// threads, so one may block (for instance to hold a reply back) without stalling the others.
class HttpsFixture {
 public:
  explicit HttpsFixture(std::vector<std::string> hosts = {"api.tavelo.app"});
  ~HttpsFixture();
  HttpsFixture(const HttpsFixture&) = delete;
  HttpsFixture& operator=(const HttpsFixture&) = delete;

  // Routes match method and path (query ignored) exactly; unmatched requests get 404.
  void route(std::string method, std::string path, FixtureHandler handler);
  void route(std::string method, std::string path, FixtureResponse response);
  // Bodies of any size are read as they stream in and dropped, so a large upload never sits
  // in memory; the logged request keeps only `body_size`.
  void route_discarding(std::string method, std::string path, FixtureResponse response);

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] const std::string& ca_pem() const;
  // Connection mapping for every host of the fixture, plus the test CA.
  [[nodiscard]] http::TransportOptions transport() const;

  // Requests received so far, in arrival order.
  [[nodiscard]] std::vector<FixtureRequest> requests() const;
  [[nodiscard]] std::size_t count(std::string_view method, std::string_view path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavelo::testing

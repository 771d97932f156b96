#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "async/net.h"
#include "common/result.h"

namespace tavelo::auth {

// The page the browser shows once the sign-in has reached the program.
inline constexpr std::string_view kSignedInPage =
    "<!doctype html><html lang=\"de\"><meta charset=\"utf-8\"><title>Tavelo Desktop</title>"
    "<body style=\"font-family:system-ui;background:#f4efe6;color:#292b2e;display:grid;"
    "place-items:center;min-height:100vh;margin:0\"><main style=\"text-align:center\">"
    "<h1>Tavelo Desktop ist angemeldet</h1><p>Du kannst dieses Fenster schließen und zur App "
    "zurückkehren.</p></main></body></html>";

// The whole HTTP response written after a valid callback.
[[nodiscard]] std::string signed_in_response();

// Most bytes read from one loopback connection; the request line must fit in them.
inline constexpr std::size_t kMaxCallbackRequestBytes = 8192;
// How long one connection may take to send its request line: an idle connection gives its
// slot back after this, so idle ones cannot keep the real redirect out.
inline constexpr std::chrono::seconds kCallbackReadDeadline{10};

// What one loopback request means for the waiting sign-in.
struct StrayRequest {};  // not our callback: closed, and the wait goes on
struct CallbackCode {
  std::string code;
};
struct CallbackRefused {
  std::string message;  // our callback, carrying our state, but the sign-in cannot go on
};
using CallbackVerdict = std::variant<StrayRequest, CallbackCode, CallbackRefused>;

// Judges the bytes that arrived up to the end of the request line. Only a request for
// "/oauth/callback" carrying the expected state decides the sign-in; anything else (a site
// icon request, an empty or cut request, a forged state) is stray.
[[nodiscard]] CallbackVerdict judge_callback_request(std::string_view bytes,
                                                     std::string_view expected_state);

// Serves the listener until one request decides (the code, or its refusal) or the caller
// cancels; stray connections are closed and never end the wait. Connections are served side
// by side, so an idle one (a browser's pre-connect) holds nothing up, and each is closed when
// its request line has not arrived within `read_deadline`. Everything is closed on return.
[[nodiscard]] async::Task<Result<std::string>> receive_callback(
    boost::asio::ip::tcp::acceptor listener, std::string expected_state,
    std::chrono::steady_clock::duration read_deadline = kCallbackReadDeadline);

}  // namespace tavelo::auth

/*
 * Waits on a local listener for the browser's sign-in redirect and returns its code.
 * receive_callback puts an accept loop on a strand, and the loop starts one coroutine per
 * connection, which reads up to the request line, has it judged and may settle the wait. They
 * share one CallbackWait without a mutex, because the strand runs one of them at a time and a
 * switch can happen only at a co_await. A verdict is stored first and the pending accept cancelled
 * next, which makes the loop return it and close everything.
 */
#include "auth/loopback_callback.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <exception>
#include <list>
#include <memory>

#include "auth/form_encoding.h"
#include "url/url.h"

namespace tavelo::auth {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// More connections than a browser opens at once; beyond this new ones are closed at once.
constexpr std::size_t kMaxOpenConnections = 16;

// Strict check: besides broken sequences it refuses overlong forms, surrogates and values above
// 0x10FFFF. The bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9 and pass.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte must lie inside the text; a lone C3 at the end has i + 1 equal to
    // the size and fails.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Smallest value that needs each number of extra bytes, indexed by that number. C0 80 decodes
    // to 0, below 0x80, and is refused as overlong.
    static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (point < kMinimum[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The second piece of the request line, split at runs of white space.
std::optional<std::string_view> request_target(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  while (i < line.size() && !is_blank(line[i])) ++i;  // the method
  while (i < line.size() && is_blank(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  // A line with a method alone, such as "GET", ends here without a target.
  if (i == start) return std::nullopt;
  return line.substr(start, i - start);
}

// State shared by the accept loop and its connections. Each coroutine holds it by shared pointer,
// so a connection still unwinding after the loop has returned finds it alive.
struct CallbackWait {
  CallbackWait(tcp::acceptor a, std::string state, std::chrono::steady_clock::duration deadline)
      : acceptor(std::move(a)), expected_state(std::move(state)), read_deadline(deadline) {}
  tcp::acceptor acceptor;
  std::string expected_state;
  std::chrono::steady_clock::duration read_deadline;
  bool deciding = false;  // one connection is writing its reply; later ones are stray
  // Empty until a connection settles the wait; the accept loop moves it out.
  std::optional<Result<std::string>> verdict;
  // Weak, so the list does not keep a socket open once its coroutine has ended.
  std::list<std::weak_ptr<tcp::socket>> connections;
  // Connections being served, raised by the accept loop and lowered when a connection's coroutine
  // ends.
  std::size_t open = 0;

  void decide(Result<std::string> outcome) {
    verdict.emplace(std::move(outcome));
    boost::system::error_code ignored;
    acceptor.cancel(ignored);  // wakes the accept loop
  }
  // Closing a socket makes its pending read or write finish with an error, which lets that
  // connection's coroutine end.
  void close_all() {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    for (auto& weak : connections) {
      if (auto socket = weak.lock()) socket->close(ignored);
    }
    connections.clear();
  }
};

// Closes the connection when its time to send the request line is up; the timer runs on the
// connection's strand and is cancelled when the connection is done.
void arm_read_deadline(net::steady_timer& timer, const std::shared_ptr<tcp::socket>& socket) {
  timer.async_wait([weak = std::weak_ptr<tcp::socket>(socket)](boost::system::error_code error) {
    if (error) return;
    boost::system::error_code ignored;
    if (auto open = weak.lock()) open->close(ignored);
  });
}

// One accepted connection, on the wait's strand.
async::Task<void> serve_connection(std::shared_ptr<CallbackWait> wait,
                                   std::shared_ptr<tcp::socket> socket) {
  // Gives the slot back on every way out of the coroutine, early returns and exceptions included.
  struct Count {
    CallbackWait& wait;
    ~Count() { --wait.open; }
  } count{*wait};
  net::steady_timer deadline(co_await net::this_coro::executor, wait->read_deadline);
  arm_read_deadline(deadline, socket);
  std::string bytes;
  std::array<char, 2048> chunk{};
  bool ended = false;  // the peer finished sending
  while (bytes.size() < kMaxCallbackRequestBytes && bytes.find('\n') == std::string::npos) {
    // Caps the last read so that the total never passes the limit: with 7000 bytes held, at most
    // 1192 more are read.
    const std::size_t room = std::min(chunk.size(), kMaxCallbackRequestBytes - bytes.size());
    auto [error, n] = co_await socket->async_read_some(net::buffer(chunk.data(), room),
                                                       net::as_tuple(net::use_awaitable));
    bytes.append(chunk.data(), n);
    if (error == net::error::eof) {
      ended = true;
      break;
    }
    if (error) co_return;  // reset or closed: nothing to judge
  }
  // A peer that stopped sending without a line break is still judged on what it sent.
  if (!ended && bytes.find('\n') == std::string::npos) co_return;  // no request line in 8 KiB
  // The deadline covers the request only; left running, it could close the socket while the reply
  // is being written.
  deadline.cancel();
  // Another connection may have settled the wait during the reads. No co_await lies between this
  // test and setting `deciding`, so two connections cannot both pass.
  if (wait->deciding || wait->verdict) co_return;

  auto verdict = judge_callback_request(bytes, wait->expected_state);
  boost::system::error_code ignored;
  if (std::holds_alternative<StrayRequest>(verdict)) {
    socket->close(ignored);
    co_return;
  }
  if (auto* refused = std::get_if<CallbackRefused>(&verdict)) {
    socket->close(ignored);
    wait->decide(fail(std::move(refused->message)));
    co_return;
  }
  // Set before the write suspends, so that other connections are turned away while the reply is on
  // its way.
  wait->deciding = true;
  const std::string reply = signed_in_response();
  auto [error, written] =
      co_await net::async_write(*socket, net::buffer(reply), net::as_tuple(net::use_awaitable));
  socket->close(ignored);
  // The code is handed over only when the whole page was written; otherwise the sign-in fails,
  // even though the request was valid.
  if (error || written != reply.size()) {
    wait->decide(fail("Browserbestätigung konnte nicht gesendet werden: " +
                      (error ? error.message() : std::string("short write"))));
    co_return;
  }
  wait->decide(std::move(std::get<CallbackCode>(verdict).code));
}

async::Task<std::optional<Result<std::string>>> accept_until_decided(
    std::shared_ptr<CallbackWait> wait) {
  // Runs however the loop ends, also when the caller cancels it, so the listener and open
  // connections do not outlive the wait.
  struct Closer {
    CallbackWait& wait;
    ~Closer() { wait.close_all(); }
  } closer{*wait};
  const auto executor = co_await net::this_coro::executor;
  for (;;) {
    auto [error, socket] = co_await wait->acceptor.async_accept(net::as_tuple(net::use_awaitable));
    // Tested before the error, because decide() cancels the accept and that cancellation arrives
    // here as an error.
    if (wait->verdict) co_return std::move(wait->verdict);
    if (error) {
      co_return Result<std::string>(
          fail("Anmeldeantwort konnte nicht empfangen werden: " + error.message()));
    }
    if (wait->open >= kMaxOpenConnections || wait->deciding) continue;  // closed on scope exit
    auto shared = std::make_shared<tcp::socket>(std::move(socket));
    // Drops entries of finished connections, which keeps the list from growing during a long wait.
    wait->connections.remove_if([](const auto& weak) { return weak.expired(); });
    wait->connections.push_back(shared);
    ++wait->open;
    // A connection's failure concerns that connection only; the wait goes on.
    net::co_spawn(executor, serve_connection(wait, std::move(shared)), [](std::exception_ptr) {});
  }
}

}  // namespace

std::string signed_in_response() {
  std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  // The length counts bytes, as HTTP requires, so the umlauts in the page count by their UTF-8
  // size.
  reply += std::to_string(kSignedInPage.size());
  reply += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  reply += kSignedInPage;
  return reply;
}

CallbackVerdict judge_callback_request(std::string_view bytes, std::string_view expected_state) {
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  // The carriage return goes only if a line break followed it; in a cut request it stays part of
  // the line.
  if (line.size() < bytes.size() && line.ends_with('\r')) line.remove_suffix(1);
  if (!valid_utf8(line)) return StrayRequest{};
  const auto target = request_target(line);
  if (!target) return StrayRequest{};
  // A request target has no scheme or host, so a fixed one is put in front to let the URL parser
  // split path and query.
  auto parsed = url::parse("http://127.0.0.1" + std::string(*target));
  if (!parsed || parsed->path != "/oauth/callback") return StrayRequest{};

  const auto pairs = form_decode(parsed->query.value_or(""));
  // The first pair with the name wins if it is repeated.
  const auto find = [&pairs](std::string_view name) -> const std::string* {
    for (const auto& [key, value] : pairs) {
      if (key == name) return &value;
    }
    return nullptr;
  };
  const std::string* state = find("state");
  // The state is judged before the code: without a match, a request lacking a code cannot end the
  // sign-in as refused.
  if (!state || *state != expected_state) return StrayRequest{};
  const std::string* code = find("code");
  if (!code) return CallbackRefused{"Die Anmeldung wurde nicht bestätigt."};
  return CallbackCode{*code};
}

async::Task<Result<std::string>> receive_callback(
    tcp::acceptor listener, std::string expected_state,
    std::chrono::steady_clock::duration read_deadline) {
  // The strand serialises the loop and its connections even if the caller's executor runs on
  // several threads.
  auto strand = net::make_strand(co_await net::this_coro::executor);
  auto wait =
      std::make_shared<CallbackWait>(std::move(listener), std::move(expected_state), read_deadline);
  auto outcome = co_await net::co_spawn(strand, accept_until_decided(wait), net::use_awaitable);
  if (!outcome) co_return fail("Anmeldeantwort konnte nicht empfangen werden.");
  co_return std::move(*outcome);
}

}  // namespace tavelo::auth

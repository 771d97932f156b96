#include "automation/server.h"

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "async/deadline.h"
#include "async/semaphore.h"
#include "automation/dispatch.h"
#include "automation/grant_lifecycle.h"
#include "lib/app_handle.h"
#include "lib/app_states.h"
#include "tavelo/automation_protocol/request.h"
#include "tavelo/automation_protocol/response.h"

namespace tavelo::automation {

namespace {

namespace net = boost::asio;
namespace protocol = automation_protocol;
using net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kAsTuple = net::as_tuple(net::use_awaitable);

// Reads exactly `buffer`; false on end of stream, an error, or the connection's deadline.
async::Task<bool> read_exactly(tcp::socket& socket, net::mutable_buffer buffer) {
  auto [error, count] = co_await net::async_read(socket, buffer, kAsTuple);
  co_return !error && count == buffer.size();
}

void close(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// The read time-outs and the connection deadline are one due time of `deadline`, which
// cancels this task when it passes: never later than `connection_end`.
async::Task<void> serve(tcp::socket& socket, async::Deadline& deadline,
                        Clock::time_point connection_end, AppHandle* app, std::string grant_id,
                        const std::string& token, const ServerLimits& limits) {
  deadline.expires_at(std::min(Clock::now() + limits.header_timeout, connection_end));
  std::array<unsigned char, 4> header{};
  if (!co_await read_exactly(socket, net::buffer(header))) co_return;
  const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  if (length == 0 || length > limits.max_request_body) co_return;

  deadline.expires_at(std::min(Clock::now() + limits.body_timeout, connection_end));
  std::string body(length, '\0');
  if (!co_await read_exactly(socket, net::buffer(body))) co_return;
  deadline.expires_at(connection_end);
  auto envelope = protocol::read_envelope(body);
  if (!envelope || !envelope->token_matches(token)) co_return;

  std::string request_id = envelope->request.request_id;
  auto result = co_await dispatch(*app, std::move(grant_id), std::move(envelope->request));
  std::string reply;
  try {
    reply = result
                ? protocol::Response::success(std::move(request_id), std::move(*result)).serialize()
                : protocol::Response::rejected(std::move(request_id)).serialize();
  } catch (const std::exception&) {
    co_return;
  }
  if (reply.size() > limits.max_response_body) co_return;

  const auto size = static_cast<std::uint32_t>(reply.size());
  const std::array<unsigned char, 4> prefix{
      static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
      static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  // Past the deadline a dispatch may still end with a value: nothing is sent then, also when
  // the deadline has passed but its cancellation, queued behind this task, has not yet come.
  const auto state = co_await net::this_coro::cancellation_state;
  if (state.cancelled() != net::cancellation_type::none || Clock::now() >= connection_end)
    co_return;

  // A reply that fits the send buffer is written at once, so the connection closes and gives
  // its slot back before a client that reconnects as soon as it has read is accepted again.
  boost::system::error_code error;
  socket.non_blocking(true, error);
  const std::array<net::const_buffer, 2> frame{net::buffer(prefix), net::buffer(reply)};
  const std::size_t written = error ? 0 : net::write(socket, frame, error);
  if (!error) co_return;
  if (error != net::error::would_block && error != net::error::try_again) co_return;
  const std::array<net::const_buffer, 2> rest{
      net::buffer(prefix) + std::min<std::size_t>(written, prefix.size()),
      net::buffer(reply) + (written > prefix.size() ? written - prefix.size() : 0)};
  co_await net::async_write(socket, rest, kAsTuple);
}

// One connection, under the connection deadline, which cancels it wherever it is. The socket is
// closed and the permit given back as soon as `serve` ends, before anything else is unwound, so a
// client that reconnects at once finds its slot free.
async::Task<void> connection(tcp::socket socket, async::Permit permit,
                             std::shared_ptr<async::Deadline> deadline, AppHandle* app,
                             std::string grant_id, std::string token, ServerLimits limits) {
  struct Finish {
    async::Deadline& deadline;
    ~Finish() { deadline.finish(); }
  } const finish{*deadline};
  const auto connection_end = Clock::now() + limits.connection_deadline;
  try {
    co_await serve(socket, *deadline, connection_end, app, std::move(grant_id), token, limits);
  } catch (...) {
    // cut by the deadline, or a failure inside dispatch: closed without a reply either way
  }
  close(socket);
  permit.release();
}

bool is_loopback(const tcp::endpoint& peer) {
  const auto address = peer.address();
  if (address.is_v4()) return (address.to_v4().to_uint() >> 24) == 127;
  return address.is_v6() && address.to_v6().is_loopback();
}

// A failed detached task has nobody to tell: the connection or the server simply ends.
void ignore_failure(std::exception_ptr) {}

// Ends when the grant's shutdown channel sees a new value or its sender is gone, or at expiry.
async::Task<void> until_ended(async::WatchReceiver<bool>& shutdown, BootClock::time_point expiry) {
  using namespace net::experimental::awaitable_operators;
  BootTimer timer(co_await net::this_coro::executor, expiry);
  co_await (shutdown.changed() || timer.async_wait(kAsTuple));
}

// Accepts until the listener fails; each connection gets a task of its own on its own strand.
async::Task<void> accept_connections(ServerStart& start, async::Semaphore& connections,
                                     const ServerLimits& limits) {
  tcp::acceptor& listener = start.listener;
  const auto io = listener.get_executor();
  for (;;) {
    tcp::socket socket(net::make_strand(io));
    tcp::endpoint peer;
    auto [error] = co_await listener.async_accept(socket, peer, kAsTuple);
    if (error) co_return;
    if (!is_loopback(peer)) {
      close(socket);
      continue;
    }
    auto permit = connections.try_acquire();
    if (!permit) {
      close(socket);
      continue;
    }
    const auto strand = socket.get_executor();
    auto deadline = std::make_shared<async::Deadline>(strand);
    auto slot = deadline->slot();
    net::co_spawn(strand,
                  connection(std::move(socket), std::move(*permit), std::move(deadline), start.app,
                             start.grant_id, start.token, limits),
                  net::bind_cancellation_slot(slot, ignore_failure));
  }
}

async::Task<void> run_server(ServerStart start) {
  using namespace net::experimental::awaitable_operators;
  AppHandle* app = start.app;
  AutomationState& state = app->states().automation;
  const ServerLimits limits = state.services ? state.services->limits : ServerLimits{};
  async::Semaphore connections(limits.max_connections);
  tcp::acceptor& listener = start.listener;

  // One wait for the end of the grant for the server's whole life, raced against the accepts:
  // whichever comes first cancels the other.
  co_await (until_ended(start.shutdown, start.expiry) ||
            accept_connections(start, connections, limits));

  {
    auto lifecycle = co_await state.lifecycle_lock.lock();
    bool own = false;
    {
      auto slot = co_await state.grant.lock();
      own = slot->has_value() && (*slot)->id == start.grant_id;
    }
    if (own) {
      auto cleared = co_await revoke_grant_locked(state);
      (void)cleared;  // nobody to report to; the grant is gone either way
    }
  }
  boost::system::error_code ignored;
  listener.close(ignored);
}

}  // namespace

void start_server(ServerStart start) {
  const auto strand = net::make_strand(start.listener.get_executor());
  net::co_spawn(strand, run_server(std::move(start)), ignore_failure);
}

}  // namespace tavelo::automation

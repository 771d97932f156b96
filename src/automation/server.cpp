#include "automation/server.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "async/semaphore.h"
#include "async/timeout.h"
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

// Reads exactly `buffer` before `deadline`; false on end of stream, error or time-out.
async::Task<bool> read_exactly(tcp::socket& socket, net::mutable_buffer buffer,
                               Clock::time_point deadline) {
  using namespace net::experimental::awaitable_operators;
  net::steady_timer timer(socket.get_executor(), deadline);
  auto outcome = co_await (net::async_read(socket, buffer, kAsTuple) || timer.async_wait(kAsTuple));
  if (outcome.index() != 0) co_return false;
  auto [error, count] = std::get<0>(outcome);
  co_return !error && count == buffer.size();
}

void close(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

async::Task<void> serve(tcp::socket& socket, AppHandle* app, std::string grant_id,
                        std::string token, ServerLimits limits) {
  const auto started = Clock::now();
  std::array<unsigned char, 4> header{};
  if (!co_await read_exactly(socket, net::buffer(header), started + limits.header_timeout)) {
    co_return;
  }
  const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  if (length == 0 || length > limits.max_request_body) co_return;

  std::string body(length, '\0');
  if (!co_await read_exactly(socket, net::buffer(body), Clock::now() + limits.body_timeout)) {
    co_return;
  }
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
  const std::array<net::const_buffer, 2> frame{net::buffer(prefix), net::buffer(reply)};
  co_await net::async_write(socket, frame, kAsTuple);
}

// One connection, under the connection deadline; the permit goes back when it ends.
async::Task<void> connection(tcp::socket socket, async::Permit permit, AppHandle* app,
                             std::string grant_id, std::string token, ServerLimits limits) {
  const auto deadline = limits.connection_deadline;
  co_await async::with_timeout(serve(socket, app, std::move(grant_id), std::move(token), limits),
                               deadline);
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

async::Task<void> run_server(ServerStart start) {
  using namespace net::experimental::awaitable_operators;
  AppHandle* app = start.app;
  AutomationState& state = app->states().automation;
  const ServerLimits limits = state.services ? state.services->limits : ServerLimits{};
  async::Semaphore connections(limits.max_connections);
  tcp::acceptor& listener = start.listener;
  const auto io = listener.get_executor();

  for (;;) {
    tcp::socket socket(net::make_strand(io));
    tcp::endpoint peer;
    BootTimer expiry(co_await net::this_coro::executor, start.expiry);
    auto outcome = co_await (start.shutdown.changed() || expiry.async_wait(kAsTuple) ||
                             listener.async_accept(socket, peer, kAsTuple));
    if (outcome.index() != 2) break;
    auto [error] = std::get<2>(outcome);
    if (error) break;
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
    net::co_spawn(
        strand,
        connection(std::move(socket), std::move(*permit), app, start.grant_id, start.token, limits),
        ignore_failure);
  }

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

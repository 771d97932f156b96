#include "http/client.h"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <memory>

#include "http/curl_multi.h"
#include "http/curl_shared.h"
#include "http/curl_transfer.h"

namespace tavelo::http {

namespace {

namespace net = boost::asio;

// Hands the transfer to the engine and completes on the awaiting task's executor; cancelling
// the task ends the transfer at once. A named initiation, not a lambda in the coroutine:
// g++ 12 mishandles captures of lambdas made in coroutine frames.
struct StartTransfer {
  template <class Handler>
  void operator()(Handler handler, std::shared_ptr<detail::CurlMulti> engine,
                  std::shared_ptr<detail::CurlTransfer> transfer) const {
    auto slot = net::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([engine, transfer](net::cancellation_type) { engine->cancel(transfer); });
    }
    // std::function needs a copyable target; the handler itself is move-only.
    auto shared = std::make_shared<Handler>(std::move(handler));
    engine->start(std::move(transfer), [shared] {
      auto executor = net::get_associated_executor(*shared);
      net::post(executor, [shared] {
        net::get_associated_cancellation_slot(*shared).clear();
        std::move (*shared)();
      });
    });
  }
};

}  // namespace

ClientFactory::ClientFactory(async::Executor executor)
    : engine_(executor ? detail::CurlMulti::create(std::move(executor)) : nullptr),
      // The engine took the executor.
      shared_(engine_ ? std::make_shared<detail::CurlShared>(std::string()) : nullptr) {}

ClientFactory::ClientFactory(async::Executor executor, TransportOptions transport)
    : engine_(executor ? detail::CurlMulti::create(std::move(executor)) : nullptr),
      // The engine took the executor.
      shared_(engine_ ? std::make_shared<detail::CurlShared>(transport.ca_pem) : nullptr),
      transport_(std::make_shared<const TransportOptions>(std::move(transport))) {}

Result<Client> ClientFactory::make(ClientOptions options) const {
  if (!engine_) return fail("the HTTP client has no executor");
  if (options.timeout.count() <= 0) return fail("the HTTP client needs a time-out");
  return Client(std::move(options), engine_, shared_, transport_);
}

async::Task<Result<Response>> Client::send(Request request) const {
  auto transfer = std::make_shared<detail::CurlTransfer>(options_, transport_.get(), shared_,
                                                         std::move(request));
  co_await net::async_initiate<decltype(net::use_awaitable), void()>(
      StartTransfer{}, net::use_awaitable, engine_, transfer);
  co_return transfer->take_result();
}

}  // namespace tavelo::http

#include "http/client.h"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <memory>

#include "http/curl_transfer.h"

namespace tavelo::http {

namespace {

namespace net = boost::asio;

// Runs the transfer on the blocking pool; cancelling the awaiting task wakes and ends it.
template <class Token>
auto async_run(async::Executor blocking, std::shared_ptr<detail::CurlTransfer> transfer,
               Token&& token) {
  return net::async_initiate<Token, void()>(
      [](auto handler, async::Executor pool, std::shared_ptr<detail::CurlTransfer> t) {
        auto slot = net::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) slot.assign([t](net::cancellation_type) { t->cancel(); });
        net::post(pool, [handler = std::move(handler), t]() mutable {
          t->run();
          auto executor = net::get_associated_executor(handler);
          net::post(executor, [handler = std::move(handler)]() mutable {
            net::get_associated_cancellation_slot(handler).clear();
            std::move(handler)();
          });
        });
      },
      token, std::move(blocking), std::move(transfer));
}

}  // namespace

Result<Client> ClientFactory::make(ClientOptions options) const {
  if (!blocking_) return fail("the HTTP client has no executor");
  if (options.timeout.count() <= 0) return fail("the HTTP client needs a time-out");
  return Client(std::move(options), blocking_, transport_);
}

async::Task<Result<Response>> Client::send(Request request) const {
  auto transfer =
      std::make_shared<detail::CurlTransfer>(options_, transport_.get(), std::move(request));
  co_await async_run(blocking_, transfer, net::use_awaitable);
  co_return transfer->take_result();
}

}  // namespace tavelo::http

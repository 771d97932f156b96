#include "http/client.h"

#include <algorithm>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "async/timeout.h"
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

// Asks the lookup for the proxy of one URL and completes on the awaiting task's executor with
// the answer, or with none at once when the task is cancelled: the settings cannot be read any
// faster, and the answer, which the lookup keeps, serves the next request.
struct AskProxy {
  template <class Handler>
  struct Pending {
    std::mutex mutex;
    std::optional<Handler> handler;

    // The first of the answer and the cancellation completes the task.
    void complete(std::optional<ProxyChoice> choice) {
      std::optional<Handler> taken;
      {
        const std::lock_guard lock(mutex);
        if (handler) {
          taken.emplace(std::move(*handler));
          handler.reset();
        }
      }
      if (!taken) return;
      auto executor = net::get_associated_executor(*taken);
      net::post(executor, [handler = std::move(*taken), choice = std::move(choice)]() mutable {
        net::get_associated_cancellation_slot(handler).clear();
        std::move(handler)(std::move(choice));
      });
    }
  };

  template <class Handler>
  void operator()(Handler handler, std::shared_ptr<ProxyLookup> lookup, std::string url) const {
    auto pending = std::make_shared<Pending<Handler>>();
    auto slot = net::get_associated_cancellation_slot(handler);
    pending->handler.emplace(std::move(handler));
    if (slot.is_connected()) {
      slot.assign([pending](net::cancellation_type) { pending->complete(std::nullopt); });
    }
    lookup->ask(url, [pending](ProxyChoice choice) { pending->complete(std::move(choice)); });
  }
};

async::Task<std::optional<ProxyChoice>> ask_proxy(std::shared_ptr<ProxyLookup> lookup,
                                                  std::string url) {
  co_return co_await net::async_initiate<decltype(net::use_awaitable),
                                         void(std::optional<ProxyChoice>)>(
      AskProxy{}, net::use_awaitable, std::move(lookup), std::move(url));
}

}  // namespace

ClientFactory::ClientFactory(async::Executor executor, std::shared_ptr<ProxyLookup> proxies)
    : engine_(executor ? detail::CurlMulti::create(std::move(executor)) : nullptr),
      // The engine took the executor.
      shared_(engine_ ? std::make_shared<detail::CurlShared>(std::string()) : nullptr),
      proxies_(proxies ? std::move(proxies) : system_proxy_lookup()) {}

ClientFactory::ClientFactory(async::Executor executor, TransportOptions transport)
    : engine_(executor ? detail::CurlMulti::create(std::move(executor)) : nullptr),
      // The engine took the executor.
      shared_(engine_ ? std::make_shared<detail::CurlShared>(transport.ca_pem) : nullptr),
      proxies_(!transport.system_proxy  ? nullptr
               : transport.proxy_lookup ? transport.proxy_lookup
                                        : system_proxy_lookup()) {
  transport_ = std::make_shared<const TransportOptions>(std::move(transport));
}

Result<Client> ClientFactory::make(ClientOptions options) const {
  if (!engine_) return fail("the HTTP client has no executor");
  if (options.timeout.count() <= 0) return fail("the HTTP client needs a time-out");
  return Client(std::move(options), engine_, shared_, transport_, proxies_);
}

async::Task<Result<Response>> Client::send(Request request) const {
  ClientOptions options = options_;
  std::optional<std::string> proxy;  // none: around every proxy
  if (proxies_) {
    auto choice = proxies_->kept(request.url);
    if (!choice) {
      // Reading the settings is part of the request, within its time-out.
      const auto asked = std::chrono::steady_clock::now();
      auto answer =
          co_await async::with_timeout(ask_proxy(proxies_, request.url), options_.timeout);
      if (!answer || !*answer) {
        co_return fail(
            "error sending request: the system's proxy settings could not be read within the "
            "request's " +
            std::to_string(options_.timeout.count()) + " milliseconds");
      }
      choice = std::move(*answer);
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - asked);
      options.timeout = std::max(options_.timeout - spent, std::chrono::milliseconds(1));
    }
    // A proxy the settings name but this program cannot use fails the request: it never goes
    // around the proxy instead.
    auto usable = usable_proxy(*choice, kCurlProxySchemes);
    if (!usable) co_return fail("error sending request: " + usable.error());
    proxy = std::move(*usable);
  }
  auto transfer = std::make_shared<detail::CurlTransfer>(options, transport_.get(), shared_,
                                                         std::move(request), std::move(proxy));
  co_await net::async_initiate<decltype(net::use_awaitable), void()>(
      StartTransfer{}, net::use_awaitable, engine_, transfer);
  co_return transfer->take_result();
}

}  // namespace tavelo::http

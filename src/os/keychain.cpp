#include "os/keychain.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <type_traits>

namespace tavelo::os {

namespace net = boost::asio;

template <class F>
auto KeychainAccess::blocking(F work) const -> async::Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  // The keychain stays alive while the call runs, even if the caller is cancelled meanwhile.
  // (Wrapped in optional: co_spawn wants a default-constructible result.)
  auto result = co_await net::co_spawn(
      blocking_,
      [work = std::move(work), keep = keychain_]() mutable -> async::Task<std::optional<R>> {
        co_return work();
      },
      net::use_awaitable);
  co_return std::move(*result);
}

async::Task<Result<void>> KeychainAccess::open(std::string service, std::string account) const {
  co_return co_await blocking([k = keychain_, service = std::move(service),
                               account = std::move(account)] { return k->open(service, account); });
}

async::Task<Result<std::optional<std::string>>> KeychainAccess::read(std::string service,
                                                                     std::string account) const {
  co_return co_await blocking([k = keychain_, service = std::move(service),
                               account = std::move(account)] { return k->read(service, account); });
}

async::Task<Result<void>> KeychainAccess::write(std::string service, std::string account,
                                                std::string password) const {
  co_return co_await blocking(
      [k = keychain_, service = std::move(service), account = std::move(account),
       password = std::move(password)] { return k->write(service, account, password); });
}

async::Task<Result<bool>> KeychainAccess::remove(std::string service, std::string account) const {
  co_return co_await blocking(
      [k = keychain_, service = std::move(service), account = std::move(account)] {
        return k->remove(service, account);
      });
}

}  // namespace tavelo::os

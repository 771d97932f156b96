/*
 * Runs blocking keychain calls on a pool and returns each result to the awaiting coroutine. Every
 * method packs its arguments, the keychain pointer and a shared result slot into a job; run_job
 * posts that job, waits for it and moves the result out of the slot. The slot is shared because
 * both the job and the waiting coroutine hold it.
 */
#include "os/keychain.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::os {

namespace {

namespace net = boost::asio;

// Runs `work` on the pool and resumes the caller on its own executor.
template <class F>
auto on_pool(const async::Executor& pool, F work) {
  // The completion signature is void(): the handler only signals that the job is done, and the
  // result travels through the slot the job captured.
  return net::async_initiate<const net::use_awaitable_t<>&, void()>(
      [](auto handler, async::Executor executor, F job) {
        net::post(executor, [handler = std::move(handler), job = std::move(job)]() mutable {
          job();
          // Read before the handler is moved into the next lambda.
          auto resume_on = net::get_associated_executor(handler);
          // Posting, instead of calling the handler here, keeps the coroutine from continuing on
          // the pool thread.
          net::post(resume_on, [handler = std::move(handler)]() mutable { std::move(handler)(); });
        });
      },
      net::use_awaitable, pool, std::move(work));
}

// Awaits a job that leaves its result in `out`.
template <class R>
async::Task<R> run_job(async::Executor pool, std::shared_ptr<std::optional<R>> out,
                       std::function<void()> job) {
  co_await on_pool(pool, std::move(job));
  // The first dereference reaches the optional, the second its value. It is filled by now because
  // the handler is posted only after the job has returned.
  co_return std::move(**out);
}

}  // namespace

// These build their jobs outside any coroutine: g++ 12 miscompiles lambdas that capture a
// coroutine's own parameters (the captured strings end up pointing into the frame).

async::Task<Result<void>> KeychainAccess::open(std::string service, std::string account) const {
  auto out = std::make_shared<std::optional<Result<void>>>();
  // The job holds its own keychain pointer and not `this`, so it does not depend on the
  // KeychainAccess staying alive.
  return run_job(blocking_, out,
                 [k = keychain_, service = std::move(service), account = std::move(account), out] {
                   // The strings live in the job, so the views passed here stay valid for the
                   // whole call.
                   out->emplace(k->open(service, account));
                 });
}

async::Task<Result<std::optional<std::string>>> KeychainAccess::read(std::string service,
                                                                     std::string account) const {
  // The outer optional says whether the job has run, the inner one whether an entry exists: a
  // missing entry is a filled slot with a successful, empty result.
  auto out = std::make_shared<std::optional<Result<std::optional<std::string>>>>();
  return run_job(blocking_, out,
                 [k = keychain_, service = std::move(service), account = std::move(account), out] {
                   out->emplace(k->read(service, account));
                 });
}

async::Task<Result<void>> KeychainAccess::write(std::string service, std::string account,
                                                std::string password) const {
  auto out = std::make_shared<std::optional<Result<void>>>();
  return run_job(blocking_, out,
                 [k = keychain_, service = std::move(service), account = std::move(account),
                  password = std::move(password),
                  out] { out->emplace(k->write(service, account, password)); });
}

async::Task<Result<bool>> KeychainAccess::remove(std::string service, std::string account) const {
  auto out = std::make_shared<std::optional<Result<bool>>>();
  return run_job(blocking_, out,
                 [k = keychain_, service = std::move(service), account = std::move(account), out] {
                   out->emplace(k->remove(service, account));
                 });
}

}  // namespace tavelo::os

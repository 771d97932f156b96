/*
 * Runs blocking notifier calls on a pool while the calling coroutine is suspended. Each method
 * builds a job that writes into a shared slot, and run_job returns that slot once the job is done.
 * Exceptions end inside the job and leave the slot empty.
 */
#include "push/notifier_access.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>

namespace tavelo::push {

namespace {

namespace net = boost::asio;

// Runs `work` on the pool and resumes the caller on its own executor.
auto on_pool(const async::Executor& pool, std::function<void()> work) {
  return net::async_initiate<const net::use_awaitable_t<>&, void()>(
      [](auto handler, async::Executor executor, std::function<void()> job) {
        net::post(executor, [handler = std::move(handler), job = std::move(job)]() mutable {
          job();
          // Taken from the handler before the handler is moved away.
          auto resume_on = net::get_associated_executor(handler);
          net::post(resume_on, [handler = std::move(handler)]() mutable { std::move(handler)(); });
        });
      },
      net::use_awaitable, pool, std::move(work));
}

template <class R>
async::Task<std::optional<R>> run_job(async::Executor pool, std::shared_ptr<std::optional<R>> out,
                                      std::function<void()> job) {
  co_await on_pool(pool, std::move(job));
  // The optional is passed on whole, so an empty slot reaches the caller as such.
  co_return std::move(*out);
}

}  // namespace

// The jobs are built outside any coroutine: g++ 12 breaks lambdas that capture a coroutine's
// own parameters.

async::Task<std::optional<Result<void>>> NotifierAccess::post(NotificationRequest request) const {
  auto out = std::make_shared<std::optional<Result<void>>>();
  return run_job(blocking_, out, [n = notifier_, request = std::move(request), out] {
    // An exception leaving the job would skip the post that resumes the caller.
    try {
      // A failure the notifier returns still fills the slot; only a throw leaves it empty.
      out->emplace(n->post(request));
    } catch (...) {
      out->reset();
    }
  });
}

async::Task<std::optional<ServiceStatus>> NotifierAccess::status(
    std::chrono::milliseconds timeout) const {
  auto out = std::make_shared<std::optional<ServiceStatus>>();
  // Capturing the shared pointer keeps the notifier alive until the job has finished.
  return run_job(blocking_, out, [n = notifier_, timeout, out] {
    try {
      out->emplace(n->status(timeout));
    } catch (...) {
      out->reset();
    }
  });
}

}  // namespace tavelo::push

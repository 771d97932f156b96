#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "async/net.h"
#include "async/runtime.h"

namespace tavelo::uploads {

// From a task: runs `job` on the runtime's blocking pool and resumes on the task's executor.
// An exception escaping the job (bad_alloc on a large file, say) is answered with the job's
// own `failed(description)` at this boundary, so it can never end a pool thread and with it
// the process. Built on a completion handler rather than a coroutine lambda, whose captures
// g++ 12 can destroy twice.
namespace detail {

template <class Job>
std::invoke_result_t<Job&> run_guarded(Job& job) noexcept {
  try {
    return job();
  } catch (const std::exception& e) {
    return job.failed(e.what());
  } catch (...) {
    return job.failed("unknown error");
  }
}

}  // namespace detail

template <class Job>
async::Task<std::invoke_result_t<Job&>> on_blocking_pool(async::Runtime& runtime, Job job) {
  namespace net = boost::asio;
  using R = std::invoke_result_t<Job&>;
  auto shared = std::make_shared<Job>(std::move(job));
  co_return co_await net::async_initiate<decltype(net::use_awaitable), void(R)>(
      [](auto handler, async::Executor pool, std::shared_ptr<Job> work) {
        net::post(pool, [handler = std::move(handler), work]() mutable {
          R result = detail::run_guarded(*work);
          auto executor = net::get_associated_executor(handler);
          net::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        });
      },
      net::use_awaitable, runtime.blocking_executor(), shared);
}

}  // namespace tavelo::uploads

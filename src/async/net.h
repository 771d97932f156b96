/*
 * Gives the async code short shared names for Boost.Asio, its type-erased I/O executor and its
 * coroutine type.
 */
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tavelo::async {

namespace net = boost::asio;

using Executor = net::any_io_executor;

template <class T = void>
using Task = net::awaitable<T>;

}  // namespace tavelo::async

#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"

namespace quillmap::runtime {

// Runs `fn` as one job on the runtime's blocking pool; the awaiting coroutine
// resumes on its own executor with the job's value (which must be default
// constructible). An exception thrown by `fn` is thrown again in the
// awaiting coroutine.
template <typename F, typename R = std::invoke_result_t<F&>>
asio::awaitable<R> run_blocking(F fn) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, R)>(
      [](auto handler, F job) {
        asio::post(Runtime::instance().blocking_pool(),
                   [handler = std::move(handler), job = std::move(job)]() mutable {
                     std::exception_ptr failure;
                     std::optional<R> result;
                     try {
                       result.emplace(job());
                     } catch (...) {
                       failure = std::current_exception();
                     }
                     auto executor = asio::get_associated_executor(handler);
                     asio::post(executor, [handler = std::move(handler), failure,
                                           result = std::move(result)]() mutable {
                       std::move(handler)(failure, result ? std::move(*result) : R{});
                     });
                   });
      },
      asio::use_awaitable, std::move(fn));
}

}  // namespace quillmap::runtime

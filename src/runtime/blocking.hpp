#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"

namespace quillmap::runtime {

// Runs `fn` on the blocking pool and resumes the awaiting coroutine with its
// result (or its exception) on the coroutine's own executor. The result
// type must be default-constructible.
template <class F>
auto run_blocking(F fn) -> asio::awaitable<std::invoke_result_t<F>> {
  using Result = std::invoke_result_t<F>;
  // The work travels as a raw pointer: GCC 12 destroys an initiation's
  // non-trivial arguments twice.
  F* raw = new F(std::move(fn));
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, Result)>(
      [raw](auto handler) {
        asio::post(Runtime::instance().blocking_pool(),
                   [handler = std::move(handler), work = std::unique_ptr<F>(raw)]() mutable {
                     std::exception_ptr error;
                     Result result{};
                     try {
                       result = (*work)();
                     } catch (...) {
                       error = std::current_exception();
                     }
                     auto ex = asio::get_associated_executor(handler);
                     asio::post(ex, [handler = std::move(handler), error, result = std::move(result)]() mutable {
                       handler(error, std::move(result));
                     });
                   });
      },
      asio::use_awaitable);
}

}  // namespace quillmap::runtime

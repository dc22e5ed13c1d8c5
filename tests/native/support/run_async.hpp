#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <stdexcept>

#include "runtime/runtime.hpp"

namespace quillmap::testing {

// Runs `task` on the program's runtime and waits for its result (or
// rethrows its exception); fails after `limit`.
template <class T>
T run_async(boost::asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto future = boost::asio::co_spawn(runtime::Runtime::instance().executor(), std::move(task),
                                      boost::asio::use_future);
  if (future.wait_for(limit) != std::future_status::ready) throw std::runtime_error("task did not finish");
  return future.get();
}

}  // namespace quillmap::testing

#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "agent/outcome.hpp"
#include "runtime/blocking.hpp"

namespace quillmap::agent {

// Runs `job` (which gives an Outcome) on the blocking pool; a job that ends
// by an exception gives the exception's text as its error.
template <typename Job, typename Result = std::invoke_result_t<Job&>>
boost::asio::awaitable<Result> run_blocking_job(Job job) {
  return runtime::run_blocking([job = std::move(job)]() mutable -> Result {
    try {
      return job();
    } catch (const std::exception& error) {
      return Result::failure(error.what());
    }
  });
}

}  // namespace quillmap::agent

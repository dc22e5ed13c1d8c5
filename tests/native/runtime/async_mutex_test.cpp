#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <thread>
#include <vector>

#include "runtime/async_mutex.hpp"

namespace quillmap {
namespace {

namespace asio = boost::asio;
using runtime::AsyncMutex;

TEST(AsyncMutexTest, GrantsThePermitInRequestOrder) {
  asio::io_context io;
  AsyncMutex mutex;
  std::vector<int> order;
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder);
  for (int i = 0; i < 5; ++i) {
    asio::co_spawn(io, [&, i]() -> asio::awaitable<void> {
      auto guard = co_await mutex.lock();
      order.push_back(i);
      // Yield while holding it: nobody else may get in meanwhile.
      asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
      co_await timer.async_wait(asio::use_awaitable);
      order.push_back(i);
    }, asio::detached);
  }
  io.poll();
  EXPECT_TRUE(order.empty());
  holder.release();
  io.run();
  EXPECT_EQ(order, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
  EXPECT_TRUE(mutex.try_lock());
}

TEST(AsyncMutexTest, BlockingLockWaitsForTheCoroutineHolder) {
  asio::io_context io;
  AsyncMutex mutex;
  bool released = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    auto guard = co_await mutex.lock();
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
    co_await timer.async_wait(asio::use_awaitable);
    released = true;
  }, asio::detached);
  io.poll();  // the coroutine now holds the permit
  std::thread worker([&] { io.run(); });
  auto guard = mutex.lock_blocking();
  EXPECT_TRUE(released);
  worker.join();
}

}  // namespace
}  // namespace quillmap

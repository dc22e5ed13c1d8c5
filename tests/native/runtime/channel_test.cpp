#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <string>
#include <vector>

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "support/run_async.hpp"

namespace quillmap::runtime {
namespace {

namespace asio = boost::asio;
using testing::run_async;

asio::awaitable<void> pause(std::chrono::milliseconds ms) {
  asio::steady_timer timer(co_await asio::this_coro::executor, ms);
  co_await timer.async_wait(asio::use_awaitable);
}

TEST(Channel, KeepsOrderAndHoldsBackSendersWhileFull) {
  auto [tx, rx] = make_channel<int>(2);
  // Two producers sending 500 items each through a channel of two: every
  // item arrives once, each producer's in its own order.
  auto produce = [](ChannelSender<int> out, int base) -> asio::awaitable<void> {
    for (int i = 0; i < 500; ++i) co_await out.send(base + i);
  };
  runtime::spawn(produce(tx, 0));
  runtime::spawn(produce(tx, 1000));
  tx.reset();
  auto received = run_async([](ChannelReceiver<int> in) -> asio::awaitable<std::vector<int>> {
    std::vector<int> out;
    while (auto item = co_await in.receive()) out.push_back(*item);
    co_return out;
  }(std::move(rx)));
  ASSERT_EQ(received.size(), 1000u);
  int last_low = -1, last_high = 999;
  for (int v : received) {
    int& last = v < 1000 ? last_low : last_high;
    EXPECT_EQ(v, last + 1);
    last = v;
  }
}

TEST(Channel, ClosingDropsQueuedItemsAndFailsWaitingAndLaterSends) {
  auto [tx, rx] = make_channel<std::string>(1);
  auto results = run_async([](ChannelSender<std::string> out, ChannelReceiver<std::string> in)
                               -> asio::awaitable<std::vector<bool>> {
    std::vector<bool> sent;
    sent.push_back(co_await out.send("queued"));
    // The next send waits for room until the receiver closes.
    auto waiting = asio::co_spawn(co_await asio::this_coro::executor, out.send("waiting"), asio::use_awaitable);
    co_await pause(std::chrono::milliseconds(20));
    in.close();
    sent.push_back(co_await std::move(waiting));
    sent.push_back(co_await out.send("later"));
    std::string more = "more";
    sent.push_back(out.try_send(more) == ChannelSender<std::string>::TryResult::Closed);
    co_return sent;
  }(tx, std::move(rx)));
  EXPECT_EQ(results, (std::vector<bool>{true, false, false, true}));
}

TEST(Channel, ReceiverTakesWhatIsQueuedAfterTheLastSenderIsGone) {
  auto [tx, rx] = make_channel<int>(4);
  auto out = run_async([](ChannelSender<int> sender, ChannelReceiver<int> in) -> asio::awaitable<std::vector<int>> {
    co_await sender.send(1);
    co_await sender.send(2);
    sender.reset();
    std::vector<int> got;
    while (auto item = co_await in.receive()) got.push_back(*item);
    co_return got;
  }(std::move(tx), std::move(rx)));
  EXPECT_EQ(out, (std::vector<int>{1, 2}));
}

TEST(OneShot, DeliversTheValueOrEndsWhenDroppedOrAtTheDeadline) {
  {
    auto [tx, rx] = make_oneshot<int>();
    tx.send(7);
    tx.send(8);  // ignored
    EXPECT_EQ(run_async(rx.wait()), 7);
  }
  {
    auto [tx, rx] = make_oneshot<int>();
    runtime::spawn([](OneShotSender<int> sender) -> asio::awaitable<void> {
      co_await pause(std::chrono::milliseconds(20));
      sender.drop();
    }(std::move(tx)));
    EXPECT_EQ(run_async(rx.wait()), std::nullopt);
  }
  {
    auto [tx, rx] = make_oneshot<int>();
    auto outcome = run_async([](OneShotReceiver<int> in) -> asio::awaitable<WaitOutcome> {
      std::optional<int> value;
      co_return co_await in.wait_for(std::chrono::milliseconds(30), &value);
    }(rx));
    EXPECT_EQ(outcome, WaitOutcome::TimedOut);
    tx.send(1);  // after the deadline: nobody waits, nothing breaks
  }
  {
    auto [tx, rx] = make_oneshot<int>();
    runtime::spawn([](OneShotSender<int> sender) -> asio::awaitable<void> {
      co_await pause(std::chrono::milliseconds(10));
      sender.send(5);
    }(std::move(tx)));
    std::optional<int> value;
    auto outcome = run_async([](OneShotReceiver<int> in, std::optional<int>* v) -> asio::awaitable<WaitOutcome> {
      co_return co_await in.wait_for(std::chrono::seconds(10), v);
    }(rx, &value));
    EXPECT_EQ(outcome, WaitOutcome::Value);
    EXPECT_EQ(value, 5);
  }
}

}  // namespace
}  // namespace quillmap::runtime

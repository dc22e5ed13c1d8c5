#pragma once

// A bounded multi-producer, single-consumer channel for coroutines.
//
// Senders are copyable; the channel counts them, and once the last sender is
// gone the receiver takes what is still queued and then sees the end.
// Dropping the receiver (or calling its close) closes the channel: queued
// items are dropped and every send, waiting or later, fails. Waiting
// suspends the coroutine, never a worker thread. A wait ends only by its
// condition (room, an item, or the end of the channel); it does not take
// part in asio's per-operation cancellation.

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/unique_function.hpp"

namespace quillmap::runtime {

namespace channel_detail {

// A waiting coroutine's handler, posted to its own executor when woken.
template <class Handler>
UniqueFunction wake_later(Handler handler) {
  return [h = std::move(handler)]() mutable {
    auto ex = boost::asio::get_associated_executor(h);
    boost::asio::post(ex, std::move(h));
  };
}

template <class T>
struct State {
  explicit State(std::size_t cap) : capacity(cap) {}
  std::mutex m;
  std::deque<T> items;
  const std::size_t capacity;
  std::size_t senders = 0;
  bool closed = false;  // the receiver is gone or closed
  UniqueFunction receiver_waiter;
  std::deque<UniqueFunction> sender_waiters;
};

inline void run_all(std::vector<UniqueFunction>& wakers) {
  for (auto& w : wakers) w();
}

}  // namespace channel_detail

template <class T>
class ChannelReceiver;

template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  ChannelSender(const ChannelSender& other) : state_(other.state_) { attach(); }
  ChannelSender(ChannelSender&& other) noexcept = default;
  ChannelSender& operator=(const ChannelSender& other) {
    if (this != &other) {
      ChannelSender copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ChannelSender& operator=(ChannelSender&& other) noexcept {
    if (this != &other) {
      reset();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~ChannelSender() { reset(); }

  explicit operator bool() const { return state_ != nullptr; }
  // True when both send on the same channel.
  bool same_channel(const ChannelSender& other) const { return state_ == other.state_; }

  enum class TryResult { Queued, Full, Closed };
  // Queues `value` when there is room now; on Full the value stays with
  // the caller.
  TryResult try_send(T& value) {
    if (!state_) return TryResult::Closed;
    UniqueFunction wake;
    {
      std::lock_guard lock(state_->m);
      if (state_->closed) return TryResult::Closed;
      if (state_->items.size() >= state_->capacity) return TryResult::Full;
      state_->items.push_back(std::move(value));
      wake = std::move(state_->receiver_waiter);
    }
    if (wake) wake();
    return TryResult::Queued;
  }

  // Queues `value`, waiting while the channel is full. False when the
  // channel is closed; the value is then dropped.
  boost::asio::awaitable<bool> send(T value) {
    auto state = state_;
    if (!state) co_return false;
    while (true) {
      TryResult outcome = try_send(value);
      if (outcome == TryResult::Queued) co_return true;
      if (outcome == TryResult::Closed) co_return false;
      co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
          WaitForRoom{state.get()}, boost::asio::use_awaitable);
    }
  }

  // Drops this sender now.
  void reset() {
    if (!state_) return;
    UniqueFunction wake;
    {
      std::lock_guard lock(state_->m);
      if (--state_->senders == 0) wake = std::move(state_->receiver_waiter);
    }
    state_.reset();
    if (wake) wake();
  }

 private:
  friend class ChannelReceiver<T>;
  template <class U>
  friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel(std::size_t capacity);
  explicit ChannelSender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {
    attach();
  }
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->m);
    ++state_->senders;
  }
  // Parks a sender until there is room or the channel closes.
  struct WaitForRoom {
    channel_detail::State<T>* state;
    template <class Handler>
    void operator()(Handler handler) const {
      std::unique_lock lock(state->m);
      if (!state->closed && state->items.size() >= state->capacity) {
        state->sender_waiters.push_back(channel_detail::wake_later(std::move(handler)));
        return;
      }
      lock.unlock();
      channel_detail::wake_later(std::move(handler))();
    }
  };

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { close(); }

  // The next item; none once every sender is gone and nothing is queued, or
  // after close.
  boost::asio::awaitable<std::optional<T>> receive() {
    auto state = state_;
    if (!state) co_return std::nullopt;
    while (true) {
      bool ended = false;
      std::optional<T> item = try_receive(*state, ended);
      if (item || ended) co_return item;
      co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
          WaitForItem{state.get()}, boost::asio::use_awaitable);
    }
  }

  // Closes the channel: queued items are dropped and sends fail from now on.
  void close() {
    if (!state_) return;
    std::vector<UniqueFunction> wakers;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->m);
      state_->closed = true;
      dropped.swap(state_->items);
      for (auto& w : state_->sender_waiters) wakers.push_back(std::move(w));
      state_->sender_waiters.clear();
    }
    state_.reset();
    channel_detail::run_all(wakers);
  }

 private:
  template <class U>
  friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel(std::size_t capacity);
  explicit ChannelReceiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  static std::optional<T> try_receive(channel_detail::State<T>& state, bool& ended) {
    std::optional<T> item;
    UniqueFunction wake;
    {
      std::lock_guard lock(state.m);
      if (!state.items.empty() && !state.closed) {
        item.emplace(std::move(state.items.front()));
        state.items.pop_front();
        if (!state.sender_waiters.empty()) {
          wake = std::move(state.sender_waiters.front());
          state.sender_waiters.pop_front();
        }
      } else if (state.closed || state.senders == 0) {
        ended = true;
      }
    }
    if (wake) wake();
    return item;
  }

  // Parks the receiver until an item comes or the channel ends.
  struct WaitForItem {
    channel_detail::State<T>* state;
    template <class Handler>
    void operator()(Handler handler) const {
      std::unique_lock lock(state->m);
      if (state->items.empty() && !state->closed && state->senders > 0) {
        state->receiver_waiter = channel_detail::wake_later(std::move(handler));
        return;
      }
      lock.unlock();
      channel_detail::wake_later(std::move(handler))();
    }
  };

  std::shared_ptr<channel_detail::State<T>> state_;
};

// A new channel holding at most `capacity` items (at least one).
template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<channel_detail::State<T>>(capacity == 0 ? 1 : capacity);
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace quillmap::runtime

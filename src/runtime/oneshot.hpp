#pragma once

// A one-shot channel carrying at most one value, for coroutines.
//
// The sender is move-only. Sending delivers the value; dropping the sender
// unsent ends the channel without one, so a receiver never waits for a
// sender that no longer exists. With T = std::monostate it serves as a stop
// signal, where sending and dropping both count as "stop".
//
// Waiting suspends the coroutine, never a worker thread; `wait_for` ends at
// a deadline as well. Only one receiver waits at a time.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "runtime/unique_function.hpp"

namespace quillmap::runtime {

namespace oneshot_detail {

template <class T>
struct State {
  std::mutex m;
  bool ended = false;  // sent or dropped
  std::optional<T> value;
  UniqueFunction waiter;  // at most one
  void finish(std::optional<T> v) {
    UniqueFunction wake;
    {
      std::lock_guard lock(m);
      if (ended) return;
      ended = true;
      value = std::move(v);
      wake = std::move(waiter);
    }
    if (wake) wake();
  }
};

}  // namespace oneshot_detail

template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(std::shared_ptr<oneshot_detail::State<T>> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { drop(); }

  // Delivers `value`; a second send, or one after the receiver is gone, is
  // ignored.
  void send(T value) {
    if (auto state = std::exchange(state_, nullptr)) state->finish(std::move(value));
  }
  // Ends the channel without a value.
  void drop() {
    if (auto state = std::exchange(state_, nullptr)) state->finish(std::nullopt);
  }
  explicit operator bool() const { return state_ != nullptr; }

 private:
  std::shared_ptr<oneshot_detail::State<T>> state_;
};

enum class WaitOutcome { Value, Dropped, TimedOut };

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  explicit OneShotReceiver(std::shared_ptr<oneshot_detail::State<T>> state) : state_(std::move(state)) {}

  // The value, or none when the sender was dropped unsent.
  //
  // (The initiations below capture raw pointers into this coroutine's frame:
  // GCC 12 destroys an initiation's non-trivial copies twice.)
  boost::asio::awaitable<std::optional<T>> wait() {
    auto state = state_;
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [state = state.get()](auto handler) {
          auto wake = [h = std::move(handler)]() mutable {
            auto ex = boost::asio::get_associated_executor(h);
            boost::asio::post(ex, std::move(h));
          };
          std::unique_lock lock(state->m);
          if (!state->ended) {
            state->waiter = std::move(wake);
            return;
          }
          lock.unlock();
          wake();
        },
        boost::asio::use_awaitable);
    std::lock_guard lock(state->m);
    co_return std::exchange(state->value, std::nullopt);
  }

  // As wait, ending with TimedOut once `timeout` has passed. `*value` holds
  // the value for WaitOutcome::Value.
  boost::asio::awaitable<WaitOutcome> wait_for(std::chrono::steady_clock::duration timeout,
                                               std::optional<T>* value) {
    auto state = state_;
    auto executor = co_await boost::asio::this_coro::executor;
    // Whichever of the value and the timer comes first completes the wait.
    struct Race {
      std::mutex m;
      UniqueFunction handler;
      bool timed_out = false;
      std::optional<boost::asio::steady_timer> timer;
    };
    auto race = std::make_shared<Race>();
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [state_ref = &state, race_ref = &race, executor_ref = &executor, timeout](auto handler) {
          auto state = *state_ref;
          auto race = *race_ref;
          auto& executor = *executor_ref;
          {
            std::lock_guard lock(race->m);
            race->handler = [h = std::move(handler)]() mutable {
              auto ex = boost::asio::get_associated_executor(h);
              boost::asio::post(ex, std::move(h));
            };
          }
          auto complete = [race](bool timed_out) {
            UniqueFunction h;
            {
              std::lock_guard lock(race->m);
              if (!race->handler) return;
              race->timed_out = timed_out;
              h = std::move(race->handler);
            }
            h();
          };
          {
            std::unique_lock lock(state->m);
            if (!state->ended) {
              state->waiter = [complete] { complete(false); };
            } else {
              lock.unlock();
              complete(false);
              return;
            }
          }
          std::lock_guard lock(race->m);
          if (!race->handler) return;
          race->timer.emplace(executor, timeout);
          race->timer->async_wait([complete](const boost::system::error_code&) { complete(true); });
        },
        boost::asio::use_awaitable);
    std::lock_guard lock(state->m);
    if (state->ended) {
      // A value that arrived together with the deadline still counts.
      if (state->value) {
        *value = std::exchange(state->value, std::nullopt);
        co_return WaitOutcome::Value;
      }
      co_return WaitOutcome::Dropped;
    }
    state->waiter = UniqueFunction();
    co_return WaitOutcome::TimedOut;
  }

  // Without waiting: the value once it has been sent (taken out).
  std::optional<T> try_take() {
    std::lock_guard lock(state_->m);
    return std::exchange(state_->value, std::nullopt);
  }

  // Without waiting: true once the sender has sent or been dropped.
  bool ended() const {
    std::lock_guard lock(state_->m);
    return state_->ended;
  }

 private:
  std::shared_ptr<oneshot_detail::State<T>> state_;
};

template <class T = std::monostate>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot() {
  auto state = std::make_shared<oneshot_detail::State<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace quillmap::runtime

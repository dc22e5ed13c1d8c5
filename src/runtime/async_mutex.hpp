#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "runtime/unique_function.hpp"

namespace quillmap::runtime {

// A mutex for coroutines with a single permit, granted in the order it was
// asked for. Waiting suspends the coroutine, never a worker thread; the
// main thread may also wait for it with a blocking lock.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& other) noexcept : m_(std::exchange(other.m_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        m_ = std::exchange(other.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (m_) std::exchange(m_, nullptr)->unlock();
    }
    explicit operator bool() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  boost::asio::awaitable<Guard> lock() {
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [this](auto handler) {
          std::unique_lock lk(m_);
          if (!locked_) {
            locked_ = true;
            lk.unlock();
            auto ex = boost::asio::get_associated_executor(handler);
            boost::asio::post(ex, std::move(handler));
            return;
          }
          waiters_.emplace_back([h = std::move(handler)]() mutable {
            auto ex = boost::asio::get_associated_executor(h);
            boost::asio::post(ex, std::move(h));
          });
        },
        boost::asio::use_awaitable);
    co_return Guard(this);
  }

  // Blocks the calling thread until the permit is free.
  Guard lock_blocking() {
    std::unique_lock lk(m_);
    if (!locked_) {
      locked_ = true;
      return Guard(this);
    }
    struct Wait {
      std::mutex m;
      std::condition_variable cv;
      bool granted = false;
    };
    auto wait = std::make_shared<Wait>();
    waiters_.emplace_back([wait] {
      std::lock_guard g(wait->m);
      wait->granted = true;
      wait->cv.notify_one();
    });
    lk.unlock();
    std::unique_lock wl(wait->m);
    wait->cv.wait(wl, [&] { return wait->granted; });
    return Guard(this);
  }

  Guard try_lock() {
    std::lock_guard lk(m_);
    if (locked_) return Guard();
    locked_ = true;
    return Guard(this);
  }

 private:
  void unlock() {
    UniqueFunction next;
    {
      std::lock_guard lk(m_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      // The permit passes straight to the next waiter.
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next();
  }

  std::mutex m_;
  bool locked_ = false;
  std::deque<UniqueFunction> waiters_;
};

}  // namespace quillmap::runtime

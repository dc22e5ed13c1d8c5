#include <gtest/gtest.h>
#include <glib.h>

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <stdexcept>
#include <string>

#include "runtime/runtime.hpp"

namespace quillmap::runtime {
namespace {

TEST(Runtime, LogsATaskThatThrowsPastItsTop) {
  static GMutex lock;
  static std::string logged;
  // Captures warnings of the default domain; restored when done.
  GLogFunc previous = g_log_set_default_handler(
      [](const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
        if (!(level & G_LOG_LEVEL_WARNING)) return;
        g_mutex_lock(&lock);
        logged += message;
        g_mutex_unlock(&lock);
      },
      nullptr);
  spawn([]() -> boost::asio::awaitable<void> {
    throw std::runtime_error("the pipe went away");
    co_return;
  }());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string seen;
  while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
    g_usleep(1000);
    g_mutex_lock(&lock);
    seen = logged;
    g_mutex_unlock(&lock);
  }
  g_log_set_default_handler(previous, nullptr);
  EXPECT_EQ(seen, "a task ended with an error: the pipe went away");
}

}  // namespace
}  // namespace quillmap::runtime

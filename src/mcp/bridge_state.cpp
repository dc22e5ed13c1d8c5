#include "mcp/bridge_state.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "runtime/runtime.hpp"

namespace quillmap::mcp {

namespace {

namespace asio = boost::asio;

asio::awaitable<void> send_shutdown_request() {
  try {
    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::socket socket(executor);
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), MCP_SERVER_PORT);
    co_await socket.async_connect(endpoint, asio::use_awaitable);
    static constexpr std::string_view kRequest =
        "POST /shutdown HTTP/1.1\r\nHost: 127.0.0.1:37079\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    co_await asio::async_write(socket, asio::buffer(kRequest), asio::use_awaitable);
  } catch (...) {
  }
}

}  // namespace

void stop_mcp_bridge(McpServerHandle& handle) {
  if (auto signal = std::exchange(handle.shutdown_signal, nullptr)) {
    try {
      signal();
    } catch (...) {
    }
  }
  if (auto terminate = std::exchange(handle.terminate_process, nullptr)) {
    try {
      terminate();
    } catch (...) {
    }
  }
  runtime::spawn(send_shutdown_request());
}

}  // namespace quillmap::mcp

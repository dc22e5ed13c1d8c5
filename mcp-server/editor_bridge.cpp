#include "editor_bridge.hpp"

#include <chrono>

#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <nlohmann/json.hpp>

#include "mcp/ports.hpp"
#include "mcp/loopback_http.hpp"

namespace quillmap::mcp_server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

asio::awaitable<BridgeReply> HttpEditorBridge::context() { return send(false, "/context", {}); }

asio::awaitable<BridgeReply> HttpEditorBridge::preview(const std::string& code) {
  return send(true, "/preview", nlohmann::json{{"code", code}}.dump());
}

asio::awaitable<BridgeReply> HttpEditorBridge::send(bool post, std::string target, std::string body) {
  try {
    beast::tcp_stream stream(co_await mcp::connect_loopback(mcp::MCP_BRIDGE_PORT));
    stream.expires_after(std::chrono::seconds(10));
    http::request<http::string_body> request(post ? http::verb::post : http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(mcp::MCP_BRIDGE_PORT));
    request.set(http::field::authorization, "Bearer " + token_);
    if (post) request.set(http::field::content_type, "application/json");
    request.keep_alive(false);
    request.body() = std::move(body);
    request.prepare_payload();
    co_await http::async_write(stream, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    co_return BridgeReply{parser.get().result_int(), parser.get().body(), std::nullopt};
  } catch (const boost::system::system_error& error) {
    co_return BridgeReply{0, {}, error.code().message()};
  }
}

}  // namespace quillmap::mcp_server

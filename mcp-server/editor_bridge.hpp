#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace quillmap::mcp_server {

// One answer of the editor's bridge: the HTTP status and body, or the text of
// why no answer came (nothing listening, time-out).
struct BridgeReply {
  unsigned status = 0;
  std::string body;
  std::optional<std::string> unreachable;
};

// The editor's side of the tools: its bridge on 127.0.0.1:37078.
class EditorBridge {
 public:
  virtual ~EditorBridge() = default;
  // GET /context.
  virtual boost::asio::awaitable<BridgeReply> context() = 0;
  // POST /preview with {"code": code}.
  virtual boost::asio::awaitable<BridgeReply> preview(const std::string& code) = 0;
};

// Talks to the bridge over loopback HTTP with the bearer token, one
// connection per call, 10 seconds at most each.
class HttpEditorBridge : public EditorBridge {
 public:
  explicit HttpEditorBridge(std::string token) : token_(std::move(token)) {}
  boost::asio::awaitable<BridgeReply> context() override;
  boost::asio::awaitable<BridgeReply> preview(const std::string& code) override;

 private:
  boost::asio::awaitable<BridgeReply> send(bool post, std::string target, std::string body);
  std::string token_;
};

}  // namespace quillmap::mcp_server

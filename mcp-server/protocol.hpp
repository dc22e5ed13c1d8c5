#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "editor_bridge.hpp"

namespace quillmap::mcp_server {

// The MCP methods this server answers over JSON-RPC 2.0: initialize, ping,
// tools/list and tools/call with the editor tools. Stateless: every message
// stands alone, so no session id is handed out.

// Answers one parsed JSON-RPC message. Gives the response object for a
// request and none for a notification or a response; a message that is not
// a JSON-RPC object gives an "Invalid Request" error.
boost::asio::awaitable<std::optional<nlohmann::json>> answer_message(const nlohmann::json& message,
                                                                      EditorBridge& bridge);

// The error response for a body that is not JSON.
nlohmann::json parse_error_response();

}  // namespace quillmap::mcp_server

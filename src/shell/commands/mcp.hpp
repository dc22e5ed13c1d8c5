#pragma once

#include "shell/commands/handler.hpp"

namespace quillmap::shell {

// The loopback MCP bridge: start, stop, its port, and the editor context it
// serves to agents.
boost::asio::awaitable<nlohmann::json> start_mcp_server(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> stop_mcp_server(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> get_mcp_port(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> update_mcp_context(host::App& app, const host::CommandArgs& args);

}  // namespace quillmap::shell

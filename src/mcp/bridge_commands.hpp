#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "host/app.hpp"
#include "mcp/context_records.hpp"

namespace quillmap::mcp {

// The page's commands for the bridge. Each runs as a task on the runtime,
// reaches McpServerState through `app`, and answers with a JSON value or
// throws an exception whose text the page sees.

// 37079 once the bridge runs (also when it already ran, or without an MCP
// server program); throws "Port {} unavailable: {}" or "MCP server failed to
// start on port {}".
boost::asio::awaitable<nlohmann::json> start_mcp_server(host::App& app);

// Stops a running bridge under the state lock; null. Never fails.
boost::asio::awaitable<nlohmann::json> stop_mcp_server(host::App& app);

// 37079 while the bridge runs, else null.
boost::asio::awaitable<nlohmann::json> get_mcp_port(host::App& app);

// Replaces the running bridge's context whole; dropped while it is stopped.
// null either way.
boost::asio::awaitable<nlohmann::json> update_mcp_context(host::App& app, ContextData context);

}  // namespace quillmap::mcp

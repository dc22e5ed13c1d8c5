#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/async_mutex.hpp"

namespace quillmap::mcp {

inline constexpr int MCP_BRIDGE_PORT = 37078;
inline constexpr int MCP_SERVER_PORT = 37079;

// The running bridge: what it takes to stop its HTTP server and its MCP
// server process, the bearer token, and the editor context the page pushed.
struct McpServerHandle {
  // Stops the bridge's HTTP server; absent once used.
  std::function<void()> shutdown_signal;
  // Terminates the MCP server process and waits for it; absent when the
  // program was not started.
  std::function<void()> terminate_process;
  std::string token;
  std::shared_ptr<std::pair<std::mutex, nlohmann::ordered_json>> context;
};

// Managed state of the bridge: one asynchronous lock around the handle,
// absent while the bridge is stopped.
struct McpServerState {
  runtime::AsyncMutex mutex;
  std::optional<McpServerHandle> handle;
};

// Stops a running bridge; never fails and does not wait for the MCP server
// program's own shutdown request.
void stop_mcp_bridge(McpServerHandle& handle);

}  // namespace quillmap::mcp

#pragma once

// What the agent runs need of the application, handed to every agent
// command and kept by every run task: the registry, the MCP bridge's token
// and the application data folder. Copies share the registry, so a task that
// outlives a command keeps it alive.

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/manager.hpp"

namespace quillmap::agent {

struct AgentServices {
  std::shared_ptr<AgentManagerState> state;
  // The running MCP bridge's bearer token, none while it is stopped. Takes
  // the bridge's own lock only, so it is called holding no lock of ours.
  std::function<boost::asio::awaitable<std::optional<std::string>>()> bridge_token;
  // The loopback port of the MCP server program that `mcp.json` names.
  int mcp_server_port = 37079;
  // The application data folder; empty when it cannot be found.
  std::filesystem::path data_dir;
};

}  // namespace quillmap::agent

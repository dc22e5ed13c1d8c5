#pragma once

// `start_agent_session`: starts an agent run. A Codex run goes to the shared
// Codex process (codex_runs.hpp); every other agent type gets a process of
// its own in the chosen folder, with `mcp.json` while the MCP bridge runs.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "agent/agent_services.hpp"

namespace quillmap::agent {

struct StartAgentParams {
  std::string prompt;
  std::string folder_path;
  std::string agent_type;
  std::optional<std::string> resume_session_id;
  std::optional<std::string> permission_mode;  // absent: manual approval
  std::optional<std::string> run_id;           // absent: a new UUID
};

// The run id, given (even empty) or new. Throws runtime::CommandError with "Unknown
// agent type: {}", "Failed to spawn agent: {}", a driver's refusal of its
// options, or a refusal of a run id that is still registered. On every
// failure nothing is registered, no process remains and the configuration
// file is gone. Once the process runs, its events may reach the page before
// this returns.
boost::asio::awaitable<std::string> start_agent_session(AgentServices services, StartAgentParams params);

// "Run id already in use: {}".
std::string run_id_in_use_error(const std::string& run_id);

}  // namespace quillmap::agent

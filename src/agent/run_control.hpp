#pragma once

// The commands that steer and list running agent runs. Each answers once it
// has queued its line (or removed the run); what the agent does next reaches
// the page as events. All throw runtime::CommandError with the page's text.
//
// A Codex run is steered only while the shared driver serves it: a run whose
// thread another Codex run has since taken over is "Run not found" for the
// line commands, and killing it leaves the other run's thread alone.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/agent_services.hpp"

namespace quillmap::agent {

// The whole text U+0003 interrupts the current turn; any other text,
// "\u0003x" included, is a message. "Run not found", "Driver does not
// support interrupt", "Driver does not support multi-turn messages",
// "channel closed".
boost::asio::awaitable<void> send_agent_message(AgentServices services, std::string run_id, std::string content);

// The mode passes to the driver unchanged. "Run not found", "Driver does not
// support permission mode switching", "channel closed".
boost::asio::awaitable<void> set_agent_permission_mode(AgentServices services, std::string run_id,
                                                       std::string mode);

// "Run not found", "Driver does not support permission responses", "channel
// closed".
boost::asio::awaitable<void> respond_agent_permission(AgentServices services, std::string run_id,
                                                      std::string request_id, bool approved,
                                                      std::optional<nlohmann::json> tool_input,
                                                      std::optional<std::string> deny_message);

// Removes the run: a run of its own is stopped by its watcher, which sends
// its clean closing exit later; a Codex run leaves the shared process, its
// current turn interrupted and its thread left when it owns them. "Run not
// found".
boost::asio::awaitable<void> kill_agent_run(AgentServices services, std::string run_id);

// The runs with a process of their own, as a compact JSON array of
// AgentRunInfo in the registry's order.
boost::asio::awaitable<std::string> list_agent_runs(AgentServices services);

}  // namespace quillmap::agent

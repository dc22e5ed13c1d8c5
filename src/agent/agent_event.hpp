#pragma once

// The agent event model: what a run reports to the page, one event at a
// time, whichever agent protocol produced it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace quillmap::agent {

struct MessageEvent {
  std::string id;
  std::string text;
  std::optional<std::string> thinking;
  bool is_streaming = false;
};

struct ToolUseEvent {
  std::string id;
  std::string name;
  nlohmann::json input;  // null when the agent sent none
};

struct ToolResultEvent {
  std::string tool_use_id;
  std::string content;
};

struct SessionReadyEvent {
  std::string session_id;
};

struct PermissionRequestEvent {
  std::string request_id;
  std::string tool_name;
  nlohmann::json tool_input;  // null when absent
};

struct UsageEvent {
  std::uint64_t output_tokens = 0;
};

struct ExitEvent {
  bool is_error = false;
  std::optional<double> cost_usd;
  std::optional<std::string> error;
  bool is_final = false;  // true: the run is over; false: only the turn
};

using AgentEvent = std::variant<MessageEvent, ToolUseEvent, ToolResultEvent, SessionReadyEvent,
                                PermissionRequestEvent, UsageEvent, ExitEvent>;

// The event as the page receives it: "kind" plus every field of the kind,
// absent optionals as null, keys in ascending byte order at every depth.
nlohmann::json serialize_agent_event(const AgentEvent& event);

}  // namespace quillmap::agent

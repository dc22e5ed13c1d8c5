#pragma once

// The interface of one agent protocol and the factory of its drivers.
//
// A driver does no input or output and never waits: it turns the agent runs'
// requests into protocol lines and the agent program's output lines into
// events. Processes, channels and tasks belong to the agent runs.

#include <any>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/agent_event.hpp"

namespace quillmap::agent {

struct DriverSpawnOptions {
  std::string prompt{};  // sent with the first user message; not read by build_command
  std::optional<std::filesystem::path> mcp_config_path{};
  std::optional<std::string> resume_session_id{};
  std::optional<std::string> permission_mode{};  // absent: manual approval
  std::optional<std::string> path_env{};         // PATH for the child, when given
};

// How to start an agent program: executed directly (no shell), the program
// found by a search of the child's PATH (never the current folder). `args`
// excludes the program name itself.
// `env` names variables to set in the child on top of the inherited
// environment. The agent runs add the working folder, the pipes and
// kill-on-release.
struct ProcessCommand {
  std::string program;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;

  bool operator==(const ProcessCommand&) const = default;
};

// What build_command gives: a command, or the reason the options were
// refused (an error text for the page). Neither set means the driver starts
// no process of its own.
struct CommandResult {
  std::optional<ProcessCommand> command;
  std::optional<std::string> error;
};

struct DriverOutput {
  std::vector<AgentEvent> events;           // in emitting order
  std::vector<std::string> outgoing_lines;  // written to the agent before the events go out
  std::optional<std::string> route_run_id;  // the run the events belong to; absent: the line's own run
};

// Every line a driver returns is one compact JSON object with its keys in
// ascending byte order and no line terminator. A line-producing operation
// returns none when the driver cannot give that line now.
class AgentDriver {
 public:
  virtual ~AgentDriver() = default;

  virtual CommandResult build_command(const DriverSpawnOptions& options) = 0;
  virtual std::optional<std::string> user_message(std::string_view content,
                                                  const std::optional<std::string>& session_id) = 0;
  virtual std::optional<std::string> interrupt_message() = 0;
  virtual DriverOutput parse_output_line(std::string_view line) = 0;
  virtual std::optional<std::string> permission_response(
      std::string_view request_id, bool approved, const std::optional<nlohmann::json>& tool_input,
      const std::optional<std::string>& deny_message) = 0;
  virtual std::optional<std::string> set_permission_mode(std::string_view mode) = 0;
  // The driver as a type-erased value: a std::any holding a pointer to the
  // concrete driver (see driver_cast).
  virtual std::any as_any() = 0;
};

// The concrete driver behind `driver`, or nullptr when it is another one.
template <typename Driver>
Driver* driver_cast(AgentDriver& driver) {
  std::any erased = driver.as_any();
  Driver** concrete = std::any_cast<Driver*>(&erased);
  return concrete ? *concrete : nullptr;
}

// A new driver in its initial state for "claude-code" or "codex" (compared
// exactly); none for any other agent type.
std::unique_ptr<AgentDriver> create_agent_driver(std::string_view agent_type);

// One JSON value as a protocol line: compact, never throwing (ill-formed
// UTF-8 inside strings is replaced).
std::string protocol_line(const nlohmann::json& value);

}  // namespace quillmap::agent

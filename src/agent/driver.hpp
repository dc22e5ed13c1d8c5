#pragma once

// The interface of one agent protocol, the records that cross it, and the
// agent event model that the page receives.
//
// A driver does no input or output and never waits: it turns the agent runs'
// requests into protocol lines and the agent program's output lines into
// events. Processes, channels and tasks belong to the agent runs.

#include <any>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmap::agent {

// ----------------------------------------------------------------- events ---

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

// --------------------------------------------------------- result records ---

struct AgentRunInfo {
  std::string run_id;
  std::string agent_type;
  std::string folder_path;
  std::optional<std::string> session_id;
};

struct SessionSummary {
  std::string session_id;
  std::optional<std::string> first_prompt;
};

struct CodeSelection {
  std::string file;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::optional<std::string> symbol;
};

struct HistoryMessage {
  std::string role;  // "user", "assistant", "tool_use" or "tool_result"
  std::string text;
  std::optional<std::string> thinking;
  std::optional<std::string> tool_name;
  std::optional<std::string> tool_use_id;
  std::vector<std::string> opened_files;
  std::vector<CodeSelection> selected_code;
};

// Records keep the order of their fields; absent optionals are written as null.
nlohmann::ordered_json to_json_value(const AgentRunInfo& info);
nlohmann::ordered_json to_json_value(const SessionSummary& summary);
nlohmann::ordered_json to_json_value(const CodeSelection& selection);
nlohmann::ordered_json to_json_value(const HistoryMessage& message);

// A command's result list as one compact JSON array.
template <typename Record>
std::string records_json_text(const std::vector<Record>& records) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& record : records) array.push_back(to_json_value(record));
  return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The "text" strings of the elements of a JSON array, in order; elements that
// are not objects with a string "text" are skipped; a non-array gives none.
std::vector<std::string> content_block_texts(const nlohmann::json& value);

// ------------------------------------------------------ driver interface ---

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

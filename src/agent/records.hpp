#pragma once

// The records the agent commands answer with (runs, sessions, history
// messages) and their JSON writers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmap::agent {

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

}  // namespace quillmap::agent

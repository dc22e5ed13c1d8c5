#include "agent/records.hpp"

namespace quillmap::agent {
namespace {

template <typename Json, typename T>
Json optional_value(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json_value(const AgentRunInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["run_id"] = info.run_id;
  out["agent_type"] = info.agent_type;
  out["folder_path"] = info.folder_path;
  out["session_id"] = optional_value<nlohmann::ordered_json>(info.session_id);
  return out;
}

nlohmann::ordered_json to_json_value(const SessionSummary& summary) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["session_id"] = summary.session_id;
  out["first_prompt"] = optional_value<nlohmann::ordered_json>(summary.first_prompt);
  return out;
}

nlohmann::ordered_json to_json_value(const CodeSelection& selection) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["file"] = selection.file;
  out["start_line"] = selection.start_line;
  out["end_line"] = selection.end_line;
  out["symbol"] = optional_value<nlohmann::ordered_json>(selection.symbol);
  return out;
}

nlohmann::ordered_json to_json_value(const HistoryMessage& message) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["role"] = message.role;
  out["text"] = message.text;
  out["thinking"] = optional_value<nlohmann::ordered_json>(message.thinking);
  out["tool_name"] = optional_value<nlohmann::ordered_json>(message.tool_name);
  out["tool_use_id"] = optional_value<nlohmann::ordered_json>(message.tool_use_id);
  out["opened_files"] = message.opened_files;
  auto selections = nlohmann::ordered_json::array();
  for (const auto& selection : message.selected_code) selections.push_back(to_json_value(selection));
  out["selected_code"] = std::move(selections);
  return out;
}

}  // namespace quillmap::agent

#include "agent/driver.hpp"

#include <cmath>

#include "agent/claude_code_driver.hpp"
#include "agent/codex_driver.hpp"

namespace quillmap::agent {
namespace {

template <typename Json, typename T>
Json optional_value(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

struct EventWriter {
  nlohmann::json operator()(const MessageEvent& e) const {
    return {{"kind", "message"},
            {"id", e.id},
            {"text", e.text},
            {"thinking", optional_value<nlohmann::json>(e.thinking)},
            {"is_streaming", e.is_streaming}};
  }
  nlohmann::json operator()(const ToolUseEvent& e) const {
    return {{"kind", "tool_use"}, {"id", e.id}, {"name", e.name}, {"input", e.input}};
  }
  nlohmann::json operator()(const ToolResultEvent& e) const {
    return {{"kind", "tool_result"}, {"tool_use_id", e.tool_use_id}, {"content", e.content}};
  }
  nlohmann::json operator()(const SessionReadyEvent& e) const {
    return {{"kind", "session_ready"}, {"session_id", e.session_id}};
  }
  nlohmann::json operator()(const PermissionRequestEvent& e) const {
    return {{"kind", "permission_request"},
            {"request_id", e.request_id},
            {"tool_name", e.tool_name},
            {"tool_input", e.tool_input}};
  }
  nlohmann::json operator()(const UsageEvent& e) const {
    return {{"kind", "usage"}, {"output_tokens", e.output_tokens}};
  }
  nlohmann::json operator()(const ExitEvent& e) const {
    nlohmann::json cost = nullptr;
    if (e.cost_usd && std::isfinite(*e.cost_usd)) cost = *e.cost_usd;
    return {{"kind", "exit"},
            {"is_error", e.is_error},
            {"cost_usd", cost},
            {"error", optional_value<nlohmann::json>(e.error)},
            {"is_final", e.is_final}};
  }
};

}  // namespace

nlohmann::json serialize_agent_event(const AgentEvent& event) {
  return std::visit(EventWriter{}, event);
}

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

std::vector<std::string> content_block_texts(const nlohmann::json& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  for (const auto& element : value) {
    if (!element.is_object()) continue;
    auto text = element.find("text");
    if (text != element.end() && text->is_string()) texts.push_back(text->get<std::string>());
  }
  return texts;
}

std::unique_ptr<AgentDriver> create_agent_driver(std::string_view agent_type) {
  if (agent_type == "claude-code") return std::make_unique<ClaudeCodeDriver>();
  if (agent_type == "codex") return new_codex_driver();
  return nullptr;
}

std::string protocol_line(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quillmap::agent

#include "agent/agent_event.hpp"

#include <cmath>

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

}  // namespace quillmap::agent

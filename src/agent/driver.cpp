#include "agent/driver.hpp"

#include "agent/claude_code_driver.hpp"
#include "agent/codex_driver.hpp"

namespace quillmap::agent {

std::unique_ptr<AgentDriver> create_agent_driver(std::string_view agent_type) {
  if (agent_type == "claude-code") return std::make_unique<ClaudeCodeDriver>();
  if (agent_type == "codex") return new_codex_driver();
  return nullptr;
}

std::string protocol_line(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quillmap::agent

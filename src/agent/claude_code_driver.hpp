#pragma once

// The driver of the Claude Code program in its streaming JSON mode: one
// driver per run, one process per run for the whole conversation.

#include <map>
#include <optional>
#include <string>

#include "agent/driver.hpp"

namespace quillmap::agent {

// The permission modes that may reach the program's command line.
bool is_known_permission_mode(std::string_view mode);

class ClaudeCodeDriver final : public AgentDriver {
 public:
  // Refuses a permission mode other than "manual", "acceptEdits", "plan" and
  // "auto" and a resume id that is not a session id, so that neither can
  // change what the command line does.
  CommandResult build_command(const DriverSpawnOptions& options) override;
  std::optional<std::string> user_message(std::string_view content,
                                          const std::optional<std::string>& session_id) override;
  std::optional<std::string> interrupt_message() override;
  DriverOutput parse_output_line(std::string_view line) override;
  std::optional<std::string> permission_response(
      std::string_view request_id, bool approved, const std::optional<nlohmann::json>& tool_input,
      const std::optional<std::string>& deny_message) override;
  std::optional<std::string> set_permission_mode(std::string_view mode) override;
  std::any as_any() override { return this; }

 private:
  void parse_assistant(const nlohmann::json& line, DriverOutput& out);
  void parse_stream_event(const nlohmann::json& line, DriverOutput& out);

  // Id of the assistant message whose stream is in progress.
  std::optional<std::string> current_message_id_;
  // Text streamed so far per message id, until the whole message arrives.
  std::map<std::string, std::string> stream_text_;
};

}  // namespace quillmap::agent

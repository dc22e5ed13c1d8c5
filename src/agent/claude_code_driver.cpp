#include "agent/claude_code_driver.hpp"

#include <array>

#include "agent/json_read.hpp"
#include "agent/session_id.hpp"
#include "agent/unicode_text.hpp"
#include "runtime/utf8.hpp"
#include "runtime/uuid.hpp"

namespace quillmap::agent {

namespace read = json_read;

namespace {

constexpr std::string_view kDenyWithMessage =
    "The user doesn't want to proceed with this tool use. The tool use was rejected. To tell you "
    "how to proceed, the user said:\n";
constexpr std::string_view kDenyAndStop =
    "The user doesn't want to proceed with this tool use. The tool use was rejected. STOP what you "
    "are doing and wait for the user to tell you how to proceed.";

std::string control_request(nlohmann::json request) {
  return protocol_line({{"type", "control_request"},
                        {"request_id", runtime::new_uuid_v4()},
                        {"request", std::move(request)}});
}

std::string trimmed_text_or_empty(const nlohmann::json& element, std::string_view key) {
  return std::string(trim_white_space(read::text(element, key).value_or("")));
}

}  // namespace

bool is_known_permission_mode(std::string_view mode) {
  static constexpr std::array<std::string_view, 4> kModes = {"manual", "acceptEdits", "plan",
                                                             "auto"};
  for (auto known : kModes) {
    if (mode == known) return true;
  }
  return false;
}

CommandResult ClaudeCodeDriver::build_command(const DriverSpawnOptions& options) {
  ProcessCommand command;
  command.program = "claude";
  command.args = {"--output-format",        "stream-json", "--input-format",
                  "stream-json",            "--verbose",   "--include-partial-messages",
                  "--permission-prompt-tool", "stdio"};
  if (options.path_env) command.env["PATH"] = *options.path_env;
  if (options.mcp_config_path) {
    command.args.push_back("--mcp-config");
    command.args.push_back(runtime::to_utf8_lossy(options.mcp_config_path->native()));
  }
  if (options.permission_mode && !options.permission_mode->empty()) {
    if (!is_known_permission_mode(*options.permission_mode)) {
      return {std::nullopt, "Invalid permission mode: " + *options.permission_mode};
    }
    command.args.push_back("--permission-mode");
    command.args.push_back(*options.permission_mode);
  }
  if (options.resume_session_id) {
    const std::string& id = *options.resume_session_id;
    // A session id may consist of hyphens only; one that starts with a
    // hyphen would be read by the program as options of its own.
    if (auto error = validate_session_id(id)) return {std::nullopt, *error};
    if (id.front() == '-') return {std::nullopt, "Invalid session_id: " + id};
    command.args.push_back("--resume");
    command.args.push_back(id);
  }
  return {std::move(command), std::nullopt};
}

std::optional<std::string> ClaudeCodeDriver::user_message(std::string_view content,
                                                          const std::optional<std::string>&) {
  nlohmann::json block = {{"type", "text"}, {"text", std::string(content)}};
  return protocol_line(
      {{"type", "user"},
       {"message", {{"role", "user"}, {"content", nlohmann::json::array({std::move(block)})}}}});
}

std::optional<std::string> ClaudeCodeDriver::interrupt_message() {
  return control_request({{"subtype", "interrupt"}});
}

std::optional<std::string> ClaudeCodeDriver::set_permission_mode(std::string_view mode) {
  return control_request({{"subtype", "set_permission_mode"}, {"mode", std::string(mode)}});
}

std::optional<std::string> ClaudeCodeDriver::permission_response(
    std::string_view request_id, bool approved, const std::optional<nlohmann::json>& tool_input,
    const std::optional<std::string>& deny_message) {
  nlohmann::json behaviour;
  if (approved) {
    behaviour = {{"behavior", "allow"},
                 {"updatedInput", tool_input ? *tool_input : nlohmann::json::object()}};
  } else {
    std::string_view words = deny_message ? trim_white_space(*deny_message) : std::string_view{};
    std::string message =
        words.empty() ? std::string(kDenyAndStop) : std::string(kDenyWithMessage) + std::string(words);
    behaviour = {{"behavior", "deny"}, {"message", std::move(message)}};
  }
  return protocol_line({{"type", "control_response"},
                        {"response",
                         {{"subtype", "success"},
                          {"request_id", std::string(request_id)},
                          {"response", std::move(behaviour)}}}});
}

DriverOutput ClaudeCodeDriver::parse_output_line(std::string_view text) {
  DriverOutput out;
  auto parsed = read::parse_line(text);
  if (!parsed) return out;
  const nlohmann::json& line = *parsed;
  auto type = read::text(line, "type");
  if (!type) return out;

  if (*type == "system") {
    auto session_id = read::text(line, "session_id");
    if (read::text(line, "subtype") == "init" && session_id) {
      out.events.push_back(SessionReadyEvent{*session_id});
    }
  } else if (*type == "assistant") {
    parse_assistant(line, out);
  } else if (*type == "user") {
    const nlohmann::json* content = read::member(read::member(line, "message"), "content");
    if (content == nullptr || !content->is_array()) return out;
    for (const auto& element : *content) {
      if (read::text(element, "type") != "tool_result") continue;
      ToolResultEvent result{read::text(element, "tool_use_id").value_or(""), ""};
      const nlohmann::json* value = read::member(element, "content");
      if (value != nullptr && value->is_string()) {
        result.content = value->get<std::string>();
      } else if (const nlohmann::json* first = read::first_element(value)) {
        result.content = read::text(*first, "text").value_or("");
      }
      out.events.push_back(std::move(result));
    }
  } else if (*type == "stream_event") {
    parse_stream_event(line, out);
  } else if (*type == "result") {
    current_message_id_.reset();
    stream_text_.clear();
    ExitEvent exit;
    const nlohmann::json* is_error = read::member(line, "is_error");
    exit.is_error = is_error != nullptr && is_error->is_boolean() && is_error->get<bool>();
    const nlohmann::json* cost = read::member(line, "total_cost_usd");
    if (cost != nullptr && cost->is_number()) exit.cost_usd = cost->get<double>();
    exit.error = read::text(line, "error");
    exit.is_final = exit.is_error;
    out.events.push_back(std::move(exit));
  } else if (*type == "control_request") {
    const nlohmann::json* request = read::member(line, "request");
    auto request_id = read::text(line, "request_id");
    if (read::text(request, "subtype") == "can_use_tool" && request_id) {
      out.events.push_back(PermissionRequestEvent{*request_id,
                                                  read::text(request, "tool_name").value_or(""),
                                                  read::copy_or_null(request, "input")});
    }
  }
  return out;
}

void ClaudeCodeDriver::parse_assistant(const nlohmann::json& line, DriverOutput& out) {
  const nlohmann::json* message = read::member(line, "message");
  std::string id = read::text(message, "id").value_or("");
  std::string text;
  std::optional<std::string> thinking;
  const nlohmann::json* content = read::member(message, "content");
  if (content != nullptr && content->is_array()) {
    for (const auto& element : *content) {
      auto kind = read::text(element, "type");
      if (kind == "text") {
        std::string part = trimmed_text_or_empty(element, "text");
        if (part.empty()) continue;
        if (!text.empty()) text += '\n';
        text += part;
      } else if (kind == "thinking") {
        if (thinking) continue;
        std::string reasoning = trimmed_text_or_empty(element, "thinking");
        if (!reasoning.empty()) thinking = std::move(reasoning);
      } else if (kind == "tool_use") {
        out.events.push_back(ToolUseEvent{read::text(element, "id").value_or(""),
                                          read::text(element, "name").value_or(""),
                                          read::copy_or_null(&element, "input")});
      }
    }
  }
  if (!text.empty() || thinking) stream_text_.erase(id);
  if (!text.empty()) {
    out.events.push_back(MessageEvent{std::move(id), std::move(text), std::move(thinking), false});
  }
}

void ClaudeCodeDriver::parse_stream_event(const nlohmann::json& line, DriverOutput& out) {
  const nlohmann::json* event = read::member(line, "event");
  auto kind = read::text(event, "type");
  if (kind == "message_start") {
    if (auto id = read::text(read::member(event, "message"), "id")) current_message_id_ = *id;
  } else if (kind == "content_block_start") {
    if (current_message_id_ && read::text(read::member(event, "content_block"), "type") == "text") {
      stream_text_.try_emplace(*current_message_id_);
    }
  } else if (kind == "content_block_delta") {
    const nlohmann::json* delta = read::member(event, "delta");
    auto piece = read::text(delta, "text");
    if (read::text(delta, "type") == "text_delta" && piece && !piece->empty() &&
        current_message_id_) {
      std::string& accumulated = stream_text_[*current_message_id_];
      accumulated += *piece;
      out.events.push_back(MessageEvent{*current_message_id_, accumulated, std::nullopt, true});
    }
  } else if (kind == "message_delta") {
    if (auto tokens = read::count(read::member(read::member(event, "usage"), "output_tokens"))) {
      out.events.push_back(UsageEvent{*tokens});
    }
  } else if (kind == "message_stop") {
    current_message_id_.reset();
  }
}

}  // namespace quillmap::agent

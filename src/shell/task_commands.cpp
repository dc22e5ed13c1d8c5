#include "shell/task_commands.hpp"

#include <string>

#include "shell/command_error.hpp"

namespace quillmap::shell {

using nlohmann::json;

namespace {

[[noreturn]] void not_implemented(std::string_view name) {
  throw CommandError("Not implemented yet: " + std::string(name));
}

}  // namespace

boost::asio::awaitable<json> run_task_command(host::App&, std::string_view name, const CommandArgs& args) {
  // Subsystem commands still to come read their arguments as the table says
  // and then decline with a clear text.
  if (name == "update_mcp_context") {
    args.object("context");
  } else if (name == "list_folder_sessions") {
    args.text("agentType");
    args.text("folderPath");
  } else if (name == "load_session_history" || name == "delete_session") {
    args.text("agentType");
    args.text("folderPath");
    args.text("sessionId");
  } else if (name == "check_agent_cli" || name == "ensure_agent_ready") {
    args.text("agentType");
  } else if (name == "start_agent_session") {
    args.object("params");
  } else if (name == "send_agent_message") {
    args.text("runId");
    args.text("content");
  } else if (name == "kill_agent_run") {
    args.text("runId");
  } else if (name == "set_agent_permission_mode") {
    args.text("runId");
    args.text("mode");
  } else if (name == "respond_agent_permission") {
    args.text("runId");
    args.text("requestId");
    args.boolean("approved");
    args.optional_value("toolInput");
    args.optional_text("denyMessage");
  }
  not_implemented(name);
  co_return json();
}

}  // namespace quillmap::shell

#include "shell/task_commands.hpp"

#include <string>

#include "mcp/bridge_commands.hpp"
#include "shell/command_error.hpp"

namespace quillmap::shell {

using nlohmann::json;

namespace {

[[noreturn]] void not_implemented(std::string_view name) {
  throw CommandError("Not implemented yet: " + std::string(name));
}

// The `context` argument as a ContextData, object or positional array.
mcp::ContextData context_arg(const CommandArgs& args) {
  auto value = args.optional_value("context");
  // Missing or null: the host's own argument error.
  if (!value) args.object("context");
  auto read = mcp::read_context(*value);
  if (auto* message = std::get_if<std::string>(&read)) {
    throw ArgError("invalid args `context` for command `update_mcp_context`: " + *message);
  }
  return std::move(std::get<mcp::ContextData>(read));
}

}  // namespace

boost::asio::awaitable<json> run_task_command(host::App& app, std::string_view name, const CommandArgs& args) {
  if (name == "start_mcp_server") co_return co_await mcp::start_mcp_server(app);
  if (name == "stop_mcp_server") co_return co_await mcp::stop_mcp_server(app);
  if (name == "get_mcp_port") co_return co_await mcp::get_mcp_port(app);
  if (name == "update_mcp_context") co_return co_await mcp::update_mcp_context(app, context_arg(args));
  // Subsystem commands still to come read their arguments as the table says
  // and then decline with a clear text.
  if (name == "list_folder_sessions") {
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

#include "shell/dispatcher.hpp"

#include <boost/asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <string>

#include "runtime/runtime.hpp"
#include "shell/command_args.hpp"
#include "shell/command_error.hpp"
#include "shell/shell_commands.hpp"
#include "shell/task_commands.hpp"

namespace quillmap::shell {

using nlohmann::json;

const CommandSpec kCommands[19] = {
    {"get_opened_files", Answered::MainThread},
    {"popup_submenu", Answered::MainThread},
    {"copy_image_to_clipboard", Answered::MainThread},
    {"update_recent", Answered::MainThread},
    {"start_mcp_server", Answered::Task},
    {"stop_mcp_server", Answered::Task},
    {"get_mcp_port", Answered::Task},
    {"update_mcp_context", Answered::Task},
    {"list_folder_sessions", Answered::Task},
    {"load_session_history", Answered::Task},
    {"delete_session", Answered::Task},
    {"check_agent_cli", Answered::Task},
    {"ensure_agent_ready", Answered::Task},
    {"start_agent_session", Answered::Task},
    {"send_agent_message", Answered::Task},
    {"kill_agent_run", Answered::Task},
    {"set_agent_permission_mode", Answered::Task},
    {"respond_agent_permission", Answered::Task},
    {"list_agent_runs", Answered::Task},
};

const CommandSpec* find_command(std::string_view name) {
  // The names are 12 to 25 bytes long; anything else cannot match.
  if (name.size() < 12 || name.size() > 25) return nullptr;
  for (const CommandSpec& spec : kCommands) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

namespace {

json run_main_thread_command(host::App& app, std::string_view name, const CommandArgs& args) {
  if (name == "get_opened_files") return get_opened_files(app);
  if (name == "popup_submenu") {
    std::string menu_id = args.text("menuId");
    double x = args.number("x");
    double y = args.number("y");
    return popup_submenu(app, menu_id, x, y);
  }
  if (name == "copy_image_to_clipboard") return copy_image_to_clipboard(app, args.text("pngBase64"));
  // update_recent
  std::vector<std::string> folders = args.text_list("folders");
  std::vector<std::string> files = args.text_list("files");
  return update_recent(app, folders, files);
}

boost::asio::awaitable<void> run_task(host::App& app, host::Invoke call) {
  try {
    CommandArgs args(call.command, call.payload);
    json result = co_await run_task_command(app, call.command, args);
    call.responder.resolve(result);
  } catch (const std::exception& error) {
    call.responder.reject(error.what());
  }
}

}  // namespace

bool app_invoke_handler(host::App& app, host::Invoke& call) {
  const CommandSpec* spec = find_command(call.command);
  if (!spec) return false;
  if (spec->answered == Answered::Task) {
    runtime::spawn(run_task(app, std::move(call)));
    return true;
  }
  try {
    CommandArgs args(call.command, call.payload);
    call.responder.resolve(run_main_thread_command(app, spec->name, args));
  } catch (const std::exception& error) {
    call.responder.reject(error.what());
  }
  return true;
}

}  // namespace quillmap::shell

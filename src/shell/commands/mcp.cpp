#include "shell/commands/mcp.hpp"

#include "host/paths.hpp"
#include "mcp/bridge.hpp"
#include "mcp/bridge_commands.hpp"

namespace quillmap::shell {

using nlohmann::json;

namespace {

// The `context` argument as a ContextData, object or positional array.
mcp::ContextData context_arg(const host::CommandArgs& args) {
  auto value = args.optional_value("context");
  // Missing or null: the host's own argument error.
  if (!value) args.object("context");
  auto read = mcp::read_context(*value);
  if (auto* message = std::get_if<std::string>(&read)) {
    throw host::ArgError("invalid args `context` for command `update_mcp_context`: " + *message);
  }
  return std::move(std::get<mcp::ContextData>(read));
}

}  // namespace

boost::asio::awaitable<nlohmann::ordered_json> start_mcp_server(host::App& app, const host::CommandArgs&) {
  host::App* target = &app;
  mcp::BridgeSetup setup{[target](const std::string& code) { target->emit("mcp-preview", code); },
                         mcp::find_mcp_sidecar(host::executable_dir())};
  try {
    co_return co_await mcp::start_mcp_bridge(app.state<mcp::McpServerState>(), std::move(setup));
  } catch (const mcp::BridgeError& error) {
    throw runtime::CommandError(error.what());
  }
}

boost::asio::awaitable<nlohmann::ordered_json> stop_mcp_server(host::App& app, const host::CommandArgs&) {
  co_await mcp::stop_running_bridge(app.state<mcp::McpServerState>());
  co_return nullptr;
}

boost::asio::awaitable<nlohmann::ordered_json> get_mcp_port(host::App& app, const host::CommandArgs&) {
  auto port = co_await mcp::running_port(app.state<mcp::McpServerState>());
  co_return port ? json(*port) : json();
}

boost::asio::awaitable<nlohmann::ordered_json> update_mcp_context(host::App& app, const host::CommandArgs& args) {
  mcp::ContextData context = context_arg(args);
  co_await mcp::replace_context(app.state<mcp::McpServerState>(), std::move(context));
  co_return nullptr;
}

}  // namespace quillmap::shell

#include "mcp/bridge_commands.hpp"

#include "mcp/bridge.hpp"

namespace quillmap::mcp {

using nlohmann::json;

boost::asio::awaitable<json> start_mcp_server(host::App& app) {
  host::App* target = &app;
  BridgeSetup setup{[target](const std::string& code) { target->emit("mcp-preview", code); }, find_mcp_sidecar()};
  co_return co_await start_mcp_bridge(app.state<McpServerState>(), std::move(setup));
}

boost::asio::awaitable<json> stop_mcp_server(host::App& app) {
  auto& state = app.state<McpServerState>();
  auto guard = co_await state.mutex.lock();
  if (auto handle = std::exchange(state.handle, std::nullopt)) stop_mcp_bridge(*handle);
  co_return nullptr;
}

boost::asio::awaitable<json> get_mcp_port(host::App& app) {
  auto& state = app.state<McpServerState>();
  auto guard = co_await state.mutex.lock();
  if (state.handle) co_return MCP_SERVER_PORT;
  co_return nullptr;
}

boost::asio::awaitable<json> update_mcp_context(host::App& app, ContextData context) {
  auto& state = app.state<McpServerState>();
  auto guard = co_await state.mutex.lock();
  if (state.handle) state.handle->context->replace(context);
  co_return nullptr;
}

}  // namespace quillmap::mcp

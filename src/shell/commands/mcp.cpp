#include "shell/commands/mcp.hpp"

namespace quillmap::shell {

using nlohmann::json;

boost::asio::awaitable<nlohmann::ordered_json> start_mcp_server(host::App&, const host::CommandArgs&) {
  not_implemented("start_mcp_server");
  co_return json();
}

boost::asio::awaitable<nlohmann::ordered_json> stop_mcp_server(host::App&, const host::CommandArgs&) {
  not_implemented("stop_mcp_server");
  co_return json();
}

boost::asio::awaitable<nlohmann::ordered_json> get_mcp_port(host::App&, const host::CommandArgs&) {
  not_implemented("get_mcp_port");
  co_return json();
}

boost::asio::awaitable<nlohmann::ordered_json> update_mcp_context(host::App&, const host::CommandArgs& args) {
  args.object("context");
  not_implemented("update_mcp_context");
  co_return json();
}

}  // namespace quillmap::shell

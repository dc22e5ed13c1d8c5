#include "shell/commands/agent_runs.hpp"

namespace quillmap::shell {

using nlohmann::json;

boost::asio::awaitable<json> check_agent_cli(host::App&, const host::CommandArgs& args) {
  args.text("agentType");
  not_implemented("check_agent_cli");
  co_return json();
}

boost::asio::awaitable<json> ensure_agent_ready(host::App&, const host::CommandArgs& args) {
  args.text("agentType");
  not_implemented("ensure_agent_ready");
  co_return json();
}

boost::asio::awaitable<json> start_agent_session(host::App&, const host::CommandArgs& args) {
  args.object("params");
  not_implemented("start_agent_session");
  co_return json();
}

boost::asio::awaitable<json> send_agent_message(host::App&, const host::CommandArgs& args) {
  args.text("runId");
  args.text("content");
  not_implemented("send_agent_message");
  co_return json();
}

boost::asio::awaitable<json> kill_agent_run(host::App&, const host::CommandArgs& args) {
  args.text("runId");
  not_implemented("kill_agent_run");
  co_return json();
}

boost::asio::awaitable<json> set_agent_permission_mode(host::App&, const host::CommandArgs& args) {
  args.text("runId");
  args.text("mode");
  not_implemented("set_agent_permission_mode");
  co_return json();
}

boost::asio::awaitable<json> respond_agent_permission(host::App&, const host::CommandArgs& args) {
  args.text("runId");
  args.text("requestId");
  args.boolean("approved");
  args.optional_value("toolInput");
  args.optional_text("denyMessage");
  not_implemented("respond_agent_permission");
  co_return json();
}

boost::asio::awaitable<json> list_agent_runs(host::App&, const host::CommandArgs&) {
  not_implemented("list_agent_runs");
  co_return json();
}

}  // namespace quillmap::shell

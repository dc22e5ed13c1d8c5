#pragma once

#include "shell/commands/handler.hpp"

namespace quillmap::shell {

// The agent programs and their runs: whether a program is there and ready,
// starting a session, talking to a run, stopping it, its permission mode
// and answers, and the list of runs.
boost::asio::awaitable<nlohmann::json> check_agent_cli(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> ensure_agent_ready(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> start_agent_session(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> send_agent_message(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> kill_agent_run(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> set_agent_permission_mode(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> respond_agent_permission(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> list_agent_runs(host::App& app, const host::CommandArgs& args);

}  // namespace quillmap::shell

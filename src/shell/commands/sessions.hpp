#pragma once

#include "shell/commands/handler.hpp"

namespace quillmap::shell {

// The past sessions of an agent ("agentType") in a folder ("folderPath"):
// list them, load one's history, delete one.
boost::asio::awaitable<nlohmann::json> list_folder_sessions(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> load_session_history(host::App& app, const host::CommandArgs& args);
boost::asio::awaitable<nlohmann::json> delete_session(host::App& app, const host::CommandArgs& args);

}  // namespace quillmap::shell

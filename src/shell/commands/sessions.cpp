#include "shell/commands/sessions.hpp"

namespace quillmap::shell {

using nlohmann::json;

boost::asio::awaitable<json> list_folder_sessions(host::App&, const host::CommandArgs& args) {
  args.text("agentType");
  args.text("folderPath");
  not_implemented("list_folder_sessions");
  co_return json();
}

boost::asio::awaitable<json> load_session_history(host::App&, const host::CommandArgs& args) {
  args.text("agentType");
  args.text("folderPath");
  args.text("sessionId");
  not_implemented("load_session_history");
  co_return json();
}

boost::asio::awaitable<json> delete_session(host::App&, const host::CommandArgs& args) {
  args.text("agentType");
  args.text("folderPath");
  args.text("sessionId");
  not_implemented("delete_session");
  co_return json();
}

}  // namespace quillmap::shell

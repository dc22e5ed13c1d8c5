#include "shell/commands/sessions.hpp"

#include "agent/session_deletion.hpp"
#include "host/paths.hpp"

namespace quillmap::shell {

using nlohmann::json;

namespace {

// Stands where the shared Codex process will be reached.
class CodexProcessToCome final : public agent::CodexRequestPort {
 public:
  boost::asio::awaitable<agent::Outcome<agent::PendingReplyReceiver>> send_request(LineBuilder) override {
    co_return agent::Outcome<agent::PendingReplyReceiver>::failure("Not implemented yet: the shared Codex process");
  }
};

agent::CodexRequestPort& codex_port() {
  static CodexProcessToCome port;
  return port;
}

}  // namespace

boost::asio::awaitable<nlohmann::ordered_json> list_folder_sessions(host::App&, const host::CommandArgs& args) {
  args.text("agentType");
  args.text("folderPath");
  not_implemented("list_folder_sessions");
  co_return json();
}

boost::asio::awaitable<nlohmann::ordered_json> load_session_history(host::App&, const host::CommandArgs& args) {
  args.text("agentType");
  args.text("folderPath");
  args.text("sessionId");
  not_implemented("load_session_history");
  co_return json();
}

boost::asio::awaitable<nlohmann::ordered_json> delete_session(host::App&, const host::CommandArgs& args) {
  std::string agent_type = args.text("agentType");
  std::string folder_path = args.text("folderPath");
  std::string session_id = args.text("sessionId");
  agent::Outcome<agent::Done> outcome = co_await agent::delete_session(
      host::home_dir(), codex_port(), std::move(agent_type), std::move(folder_path), std::move(session_id));
  if (!outcome.ok()) throw runtime::CommandError(outcome.error());
  co_return json(nullptr);
}

}  // namespace quillmap::shell

#include "shell/commands/sessions.hpp"

#include "agent/codex_runs.hpp"
#include "agent/session_deletion.hpp"
#include "agent/session_history.hpp"
#include "agent/session_listing.hpp"
#include "host/paths.hpp"
#include "shell/agent_host.hpp"

namespace quillmap::shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The answer of a session command: its records, or its text as the failure.
template <typename Record>
ordered_json records_answer(const agent::Outcome<std::vector<Record>>& outcome) {
  if (!outcome.ok()) throw runtime::CommandError(outcome.error());
  return ordered_json::parse(agent::records_json_text(outcome.value()));
}

}  // namespace

boost::asio::awaitable<ordered_json> list_folder_sessions(host::App& app, const host::CommandArgs& args) {
  std::string agent_type = args.text("agentType");
  std::string folder_path = args.text("folderPath");
  agent::SharedCodexPort codex(agent_services(app));
  agent::Outcome<std::vector<agent::SessionSummary>> outcome =
      co_await agent::list_folder_sessions(host::home_dir(), codex, std::move(agent_type), std::move(folder_path));
  co_return records_answer(outcome);
}

boost::asio::awaitable<ordered_json> load_session_history(host::App&, const host::CommandArgs& args) {
  std::string agent_type = args.text("agentType");
  std::string folder_path = args.text("folderPath");
  std::string session_id = args.text("sessionId");
  agent::Outcome<std::vector<agent::HistoryMessage>> outcome = co_await agent::load_session_history(
      host::home_dir(), std::move(agent_type), std::move(folder_path), std::move(session_id));
  co_return records_answer(outcome);
}

boost::asio::awaitable<ordered_json> delete_session(host::App& app, const host::CommandArgs& args) {
  std::string agent_type = args.text("agentType");
  std::string folder_path = args.text("folderPath");
  std::string session_id = args.text("sessionId");
  agent::SharedCodexPort codex(agent_services(app));
  agent::Outcome<agent::Done> outcome = co_await agent::delete_session(
      host::home_dir(), codex, std::move(agent_type), std::move(folder_path), std::move(session_id));
  if (!outcome.ok()) throw runtime::CommandError(outcome.error());
  co_return ordered_json(nullptr);
}

}  // namespace quillmap::shell

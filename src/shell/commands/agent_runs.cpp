#include "shell/commands/agent_runs.hpp"

#include <array>

#include "agent/availability.hpp"
#include "agent/run_control.hpp"
#include "agent/run_start.hpp"
#include "runtime/json_describe.hpp"
#include "shell/agent_host.hpp"

namespace quillmap::shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

[[noreturn]] void params_error(const std::string& reason) {
  throw host::ArgError("invalid args `params` for command `start_agent_session`: " + reason);
}

// `params` as the page sends it: keys read in sorted order, so a value of
// the wrong type is reported before a missing key; then the required keys in
// the order prompt, folder_path, agent_type.
agent::StartAgentParams read_start_params(const json& params) {
  using Params = agent::StartAgentParams;
  struct Field {
    std::string_view key;
    std::string Params::*required;
    std::optional<std::string> Params::*optional;
  };
  static const std::array<Field, 6> kSorted = {{
      {"agent_type", &Params::agent_type, nullptr},
      {"folder_path", &Params::folder_path, nullptr},
      {"permission_mode", nullptr, &Params::permission_mode},
      {"prompt", &Params::prompt, nullptr},
      {"resume_session_id", nullptr, &Params::resume_session_id},
      {"run_id", nullptr, &Params::run_id},
  }};
  Params out;
  std::array<bool, kSorted.size()> seen{};
  for (std::size_t i = 0; i < kSorted.size(); ++i) {
    const Field& field = kSorted[i];
    auto it = params.find(field.key);
    if (it == params.end() || (it->is_null() && field.optional)) continue;
    if (!it->is_string()) params_error("invalid type: " + runtime::describe_json(*it) + ", expected a string");
    seen[i] = true;
    if (field.required) {
      out.*field.required = it->get<std::string>();
    } else {
      out.*field.optional = it->get<std::string>();
    }
  }
  for (std::size_t i : {3u, 1u, 0u}) {
    if (!seen[i]) params_error("missing field `" + std::string(kSorted[i].key) + "`");
  }
  return out;
}

}  // namespace

boost::asio::awaitable<ordered_json> check_agent_cli(host::App&, const host::CommandArgs& args) {
  co_return ordered_json(agent::check_agent_cli(args.text("agentType")));
}

boost::asio::awaitable<ordered_json> ensure_agent_ready(host::App& app, const host::CommandArgs& args) {
  std::string agent_type = args.text("agentType");
  agent::AgentServices services = agent_services(app);
  co_await agent::ensure_agent_ready(std::move(services), std::move(agent_type));
  co_return ordered_json(nullptr);
}

boost::asio::awaitable<ordered_json> start_agent_session(host::App& app, const host::CommandArgs& args) {
  agent::StartAgentParams params = read_start_params(args.object("params"));
  agent::AgentServices services = agent_services(app);
  std::string run_id = co_await agent::start_agent_session(std::move(services), std::move(params));
  co_return ordered_json(run_id);
}

boost::asio::awaitable<ordered_json> send_agent_message(host::App& app, const host::CommandArgs& args) {
  std::string run_id = args.text("runId");
  std::string content = args.text("content");
  agent::AgentServices services = agent_services(app);
  co_await agent::send_agent_message(std::move(services), std::move(run_id), std::move(content));
  co_return ordered_json(nullptr);
}

boost::asio::awaitable<ordered_json> kill_agent_run(host::App& app, const host::CommandArgs& args) {
  std::string run_id = args.text("runId");
  agent::AgentServices services = agent_services(app);
  co_await agent::kill_agent_run(std::move(services), std::move(run_id));
  co_return ordered_json(nullptr);
}

boost::asio::awaitable<ordered_json> set_agent_permission_mode(host::App& app, const host::CommandArgs& args) {
  std::string run_id = args.text("runId");
  std::string mode = args.text("mode");
  agent::AgentServices services = agent_services(app);
  co_await agent::set_agent_permission_mode(std::move(services), std::move(run_id), std::move(mode));
  co_return ordered_json(nullptr);
}

boost::asio::awaitable<ordered_json> respond_agent_permission(host::App& app, const host::CommandArgs& args) {
  std::string run_id = args.text("runId");
  std::string request_id = args.text("requestId");
  const bool approved = args.boolean("approved");
  std::optional<json> tool_input = args.optional_value("toolInput");
  std::optional<std::string> deny_message = args.optional_text("denyMessage");
  agent::AgentServices services = agent_services(app);
  co_await agent::respond_agent_permission(std::move(services), std::move(run_id), std::move(request_id), approved,
                                           std::move(tool_input), std::move(deny_message));
  co_return ordered_json(nullptr);
}

boost::asio::awaitable<ordered_json> list_agent_runs(host::App& app, const host::CommandArgs&) {
  agent::AgentServices services = agent_services(app);
  std::string text = co_await agent::list_agent_runs(std::move(services));
  co_return ordered_json::parse(text);
}

}  // namespace quillmap::shell

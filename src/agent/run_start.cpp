#include "agent/run_start.hpp"

#include "agent/codex_runs.hpp"
#include "agent/mcp_config.hpp"
#include "agent/run_tasks.hpp"
#include "runtime/child_process.hpp"
#include "runtime/command_error.hpp"
#include "runtime/uuid.hpp"

namespace quillmap::agent {

namespace asio = boost::asio;

namespace {

asio::awaitable<bool> run_id_registered(const AgentServices& services, const std::string& run_id) {
  auto guard = co_await services.state->mutex.lock();
  co_return services.state->manager.runs.contains(run_id);
}

// A run with an agent process of its own. `mcp_config` is removed on every
// failure.
asio::awaitable<std::string> start_process_run(AgentServices services, StartAgentParams params,
                                               std::optional<std::filesystem::path> mcp_config) {
  std::string run_id = params.run_id ? *params.run_id : runtime::new_uuid_v4();
  auto driver_box = create_agent_driver(params.agent_type);
  if (!driver_box) throw runtime::CommandError("Unknown agent type: " + params.agent_type);
  DriverHandle driver = make_driver_handle(std::move(driver_box));
  // A run id still registered is refused: the earlier run's watcher would
  // otherwise take the new run out of the registry when it ends.
  if (co_await run_id_registered(services, run_id)) throw runtime::CommandError(run_id_in_use_error(run_id));

  DriverSpawnOptions options{params.prompt, mcp_config, params.resume_session_id, params.permission_mode,
                             std::nullopt};
  CommandResult built;
  {
    auto guard = co_await driver->lock.lock();
    built = driver->driver->build_command(options);
  }
  if (built.error) throw runtime::CommandError(*built.error);
  if (!built.command) {
    throw runtime::CommandError("Agent type '" + params.agent_type + "' uses HTTP mode, not yet implemented");
  }

  runtime::SpawnOptions spawn{built.command->program, built.command->args, built.command->env,
                              params.folder_path, true, true};
  std::optional<runtime::ChildProcess> child;
  try {
    child.emplace(runtime::ChildProcess::spawn(spawn));
  } catch (const runtime::SpawnError& error) {
    throw runtime::CommandError(std::string("Failed to spawn agent: ") + error.what());
  }

  runtime::UniqueFd child_stdin = child->take_stdin();
  runtime::UniqueFd child_stdout = child->take_stdout();
  // (Structured bindings do not survive a coroutine's suspension with GCC 12.)
  auto channel = runtime::make_channel<std::string>(kInputLineCapacity);
  InputLineSender input = std::move(channel.first);
  InputLineReceiver lines = std::move(channel.second);
  {
    auto guard = co_await driver->lock.lock();
    if (auto first = driver->driver->user_message(params.prompt, params.resume_session_id)) {
      co_await input.send(std::move(*first));  // a new channel has room
    }
  }
  spawn_stdin_writer(std::move(child_stdin), std::move(lines));

  auto stop = runtime::make_oneshot();
  StopSignalSender kill_tx = std::move(stop.first);
  StopSignalReceiver kill_rx = std::move(stop.second);
  {
    auto guard = co_await services.state->mutex.lock();
    const bool inserted =
        services.state->manager.runs
            .try_emplace(run_id, AgentRun{run_id, params.agent_type, params.folder_path, std::nullopt, input,
                                          driver, std::move(kill_tx)})
            .second;
    if (!inserted) {
      // Another start took the id meanwhile; this child ends with its release.
      guard.release();
      throw runtime::CommandError(run_id_in_use_error(run_id));
    }
  }
  spawn_run_exit_watcher(services, std::move(*child), run_id, mcp_config, std::move(child_stdout), driver,
                         std::move(input), std::move(kill_rx));
  co_return run_id;
}

}  // namespace

std::string run_id_in_use_error(const std::string& run_id) { return "Run id already in use: " + run_id; }

asio::awaitable<std::string> start_agent_session(AgentServices services, StartAgentParams params) {
  if (params.agent_type == "codex") co_return co_await start_codex_run(std::move(services), std::move(params));
  std::optional<std::filesystem::path> mcp_config = co_await write_agent_mcp_config(services);
  std::optional<std::string> failure;
  try {
    co_return co_await start_process_run(services, std::move(params), mcp_config);
  } catch (const runtime::CommandError& error) {
    failure = error.what();
  }
  if (mcp_config) co_await remove_agent_mcp_config(*mcp_config);
  throw runtime::CommandError(*failure);
}

}  // namespace quillmap::agent

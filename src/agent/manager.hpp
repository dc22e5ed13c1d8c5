#pragma once

// The registry of agent runs: the runs with an agent process of their own and
// the one shared Codex process that carries every Codex run.
//
// Process and channel members are placeholders here; the agent runs fill
// them in with the runtime's channels when they start processes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "agent/driver.hpp"
#include "runtime/async_mutex.hpp"

namespace quillmap::agent {

// One driver behind its own asynchronous lock; every driver call is made
// with the lock held. Copies share the driver; the last copy destroys it.
struct DriverCell {
  explicit DriverCell(std::unique_ptr<AgentDriver> d) : driver(std::move(d)) {}
  runtime::AsyncMutex lock;
  std::unique_ptr<AgentDriver> driver;
};
using DriverHandle = std::shared_ptr<DriverCell>;

inline DriverHandle make_driver_handle(std::unique_ptr<AgentDriver> driver) {
  return std::make_shared<DriverCell>(std::move(driver));
}

// Sending side of a run's input line channel (32 lines). Copies share the
// channel. Placeholder for the runtime's bounded channel.
struct InputLineChannel {};
struct InputLineSender {
  std::shared_ptr<InputLineChannel> channel;
};

// Sending side of a run's one-shot stop signal. Placeholder for the
// runtime's one-shot channel.
struct StopSignalSender {};

struct AgentRun {
  std::string run_id;
  std::string agent_type;
  std::string folder_path;
  std::optional<std::string> session_id;  // set when the agent reports session_ready
  InputLineSender stdin_tx;
  DriverHandle driver;
  std::optional<StopSignalSender> kill_tx;
};

// The run as `list_agent_runs` reports it; the caller holds the manager lock.
inline AgentRunInfo make_agent_run_info(const AgentRun& run) {
  return {run.run_id, run.agent_type, run.folder_path, run.session_id};
}

struct CodexProcess {
  InputLineSender stdin_tx;
  DriverHandle driver;  // the one CodexDriver
  std::unordered_set<std::string> run_ids;
  std::optional<StopSignalSender> kill_tx;
};

struct AgentManager {
  std::unordered_map<std::string, AgentRun> runs;  // runs with their own process
  std::shared_ptr<runtime::AsyncMutex> codex_start_lock = std::make_shared<runtime::AsyncMutex>();
  std::optional<CodexProcess> codex_process;
};

// Managed state of the agents. Lock order: this lock first, then a driver's.
struct AgentManagerState {
  runtime::AsyncMutex mutex;
  AgentManager manager;
};

}  // namespace quillmap::agent

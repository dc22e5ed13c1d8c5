#include "agent/run_lookup.hpp"

namespace quillmap::agent {

std::optional<RunTarget> find_run(const AgentManager& manager, std::string_view run_id) {
  const std::string key(run_id);
  if (auto run = manager.runs.find(key); run != manager.runs.end()) {
    return RunTarget{run->second.driver, run->second.stdin_tx, run->second.session_id};
  }
  if (manager.codex_process && manager.codex_process->run_ids.contains(key)) {
    return RunTarget{manager.codex_process->driver, manager.codex_process->stdin_tx, std::nullopt};
  }
  return std::nullopt;
}

}  // namespace quillmap::agent

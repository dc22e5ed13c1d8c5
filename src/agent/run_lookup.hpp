#pragma once

// Finding the driver and input channel of a run that is already going, for
// the commands that send it a message, a mode change or a permission answer.

#include <optional>
#include <string>
#include <string_view>

#include "agent/manager.hpp"

namespace quillmap::agent {

struct RunTarget {
  DriverHandle driver;    // the run's own driver, or the shared Codex driver
  InputLineSender stdin_tx;
  std::optional<std::string> session_id;  // always none for a Codex run
};

// The run `run_id` of `manager` (borrowed under the manager lock): a run of
// its own first, else a Codex run of the shared process; none when neither
// holds the id. Changes nothing; the caller can let go of the manager lock
// before it locks the driver.
std::optional<RunTarget> find_run(const AgentManager& manager, std::string_view run_id);

}  // namespace quillmap::agent

#pragma once

// Whether an agent program is installed, and getting an agent ready before
// its first run.

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "agent/agent_services.hpp"

namespace quillmap::agent {

// True when the program of "claude-code" ("claude") or "codex" ("codex") is
// an executable file in an absolute folder of this process's PATH (the
// current folder is never searched); false for any other agent type, with
// no lookup. Starts no process.
bool check_agent_cli(std::string_view agent_type);

// "codex": makes sure the shared Codex process runs and has finished its
// handshake (throws runtime::CommandError with ensure_codex_driver's texts). Any other
// type needs nothing.
boost::asio::awaitable<void> ensure_agent_ready(AgentServices services, std::string agent_type);

}  // namespace quillmap::agent

#pragma once

// delete_session: removing one earlier session from a folder's list.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "agent/codex_request_port.hpp"
#include "agent/outcome.hpp"

namespace quillmap::agent {

// Checks the agent type ("claude-code" or "codex", exactly; else "Agent type
// '{}' does not support session deletion") and then the session id
// ("Invalid session_id: {}") before anything is touched. Claude Code:
// removes that one transcript of `folder_path` below `home` (empty `home`:
// "unknown path"; a missing file is the operating system's error). Codex:
// asks the shared Codex process to archive the thread with
// "thread/archive"; its errors are those of the port, "thread/archive timed
// out", "thread/archive channel closed", and "Codex failed to archive the
// session" for an error answer.
boost::asio::awaitable<Outcome<Done>> delete_session(std::string home, CodexRequestPort& codex,
                                                     std::string agent_type, std::string folder_path,
                                                     std::string session_id);

// The error when Codex answers "thread/archive" with an error.
inline constexpr const char* kArchiveFailedText = "Codex failed to archive the session";

}  // namespace quillmap::agent

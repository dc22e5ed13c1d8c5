#pragma once

// load_session_history: one earlier session of either agent as the list of
// messages the agent panel shows again.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "agent/records.hpp"
#include "agent/outcome.hpp"

namespace quillmap::agent {

// `home` is the user's home folder, empty when the host cannot tell.
// Checks, in this order and before any file is touched: the agent type
// ("claude-code" or "codex", exactly; else "Agent type '{}' does not support
// session history"), the session id ("Invalid session_id: {}"), the home
// folder ("unknown path"). Claude Code: the transcript of `folder_path`, a
// missing one being the operating system's error ("No such file or
// directory (os error 2)"). Codex: the session's rollout below
// ~/.codex/sessions (`folder_path` unused), an empty list when there is none.
// The reading runs on the blocking pool; the coroutine runs on any executor.
boost::asio::awaitable<Outcome<std::vector<HistoryMessage>>> load_session_history(std::string home,
                                                                                 std::string agent_type,
                                                                                 std::string folder_path,
                                                                                 std::string session_id);

}  // namespace quillmap::agent

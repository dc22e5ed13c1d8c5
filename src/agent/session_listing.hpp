#pragma once

// list_folder_sessions: the earlier sessions of an agent in one folder.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "agent/codex_request_port.hpp"
#include "agent/records.hpp"
#include "agent/outcome.hpp"

namespace quillmap::agent {

// Claude Code ("claude-code"): the transcripts of `folder_path` below `home`
// (empty `home`: "unknown path"), newest first; no transcripts is an empty
// list. Codex ("codex"): the threads the shared Codex process reports for
// `folder_path` through "thread/list", in its order; its errors are those of
// the port and "thread/list timed out" / "thread/list channel closed", and
// an error answer is an empty list. Any other agent type: "Agent type '{}'
// does not support session listing", before anything is touched.
boost::asio::awaitable<Outcome<std::vector<SessionSummary>>> list_folder_sessions(std::string home,
                                                                                 CodexRequestPort& codex,
                                                                                 std::string agent_type,
                                                                                 std::string folder_path);

// The "params" of the "thread/list" request for `folder_path`.
nlohmann::json codex_thread_list_params(const std::string& folder_path);

// The sessions in a "thread/list" reply: its "data" items with a string
// "id", each with its trimmed "name", else its trimmed "preview", as prompt.
std::vector<SessionSummary> codex_thread_summaries(const nlohmann::json& reply);

}  // namespace quillmap::agent

#include "agent/session_history.hpp"

#include "agent/blocking_job.hpp"
#include "agent/claude_history.hpp"
#include "agent/codex_rollout.hpp"
#include "agent/session_id.hpp"
#include "agent/session_store.hpp"


namespace quillmap::agent {
namespace {

using Result = Outcome<std::vector<HistoryMessage>>;

// Built outside the coroutine: lambdas there must not capture its parameters.
auto reading_job(bool claude, std::filesystem::path path, std::string session_id) {
  return [claude, path = std::move(path), session_id = std::move(session_id)]() -> Result {
    if (claude) return read_claude_history(path);
    return parse_codex_rollout(path, session_id);
  };
}

}  // namespace

boost::asio::awaitable<Outcome<std::vector<HistoryMessage>>> load_session_history(std::string home,
                                                                                 std::string agent_type,
                                                                                 std::string folder_path,
                                                                                 std::string session_id) {
  const bool claude = agent_type == "claude-code";
  if (!claude && agent_type != "codex") {
    co_return Result::failure("Agent type '" + agent_type + "' does not support session history");
  }
  if (auto invalid = validate_session_id(session_id)) co_return Result::failure(*invalid);
  if (home.empty()) co_return Result::failure(kUnknownHomeText);
  std::filesystem::path path =
      claude ? claude_transcript_path(home, folder_path, session_id) : codex_sessions_dir(home);
  Result result = co_await run_blocking_job(reading_job(claude, std::move(path), session_id));
  co_return result;
}

}  // namespace quillmap::agent

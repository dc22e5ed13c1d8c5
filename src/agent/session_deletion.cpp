#include "agent/session_deletion.hpp"

#include <unistd.h>

#include <cerrno>

#include "agent/blocking_job.hpp"
#include "agent/os_error.hpp"
#include "agent/session_id.hpp"
#include "agent/session_store.hpp"

namespace quillmap::agent {
namespace {

// Built outside the coroutine: lambdas there must not capture its locals.
auto removal_job(std::filesystem::path path) {
  return [path = std::move(path)]() -> Outcome<Done> {
    if (unlink(path.c_str()) != 0) return Outcome<Done>::failure(os_error_text(errno));
    return Done{};
  };
}

}  // namespace

boost::asio::awaitable<Outcome<Done>> delete_session(std::string home, CodexRequestPort& codex,
                                                     std::string agent_type, std::string folder_path,
                                                     std::string session_id) {
  using Result = Outcome<Done>;
  const bool claude = agent_type == "claude-code";
  if (!claude && agent_type != "codex") {
    co_return Result::failure("Agent type '" + agent_type + "' does not support session deletion");
  }
  if (auto invalid = validate_session_id(session_id)) co_return Result::failure(*invalid);
  if (claude) {
    if (home.empty()) co_return Result::failure(kUnknownHomeText);
    std::filesystem::path path = claude_transcript_path(home, folder_path, session_id);
    Result removed = co_await run_blocking_job(removal_job(std::move(path)));
    co_return removed;
  }
  nlohmann::json params = nlohmann::json::object();
  params["threadId"] = session_id;
  Outcome<nlohmann::json> reply = co_await codex_request(codex, "thread/archive", std::move(params));
  if (!reply.ok()) co_return Result::failure(reply.error());
  if (reply.value().is_null()) co_return Result::failure(kArchiveFailedText);
  co_return Done{};
}

}  // namespace quillmap::agent

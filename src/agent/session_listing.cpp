#include "agent/session_listing.hpp"

#include "agent/blocking_job.hpp"
#include "agent/claude_sessions.hpp"
#include "agent/json_read.hpp"
#include "agent/session_store.hpp"
#include "agent/unicode_text.hpp"

namespace quillmap::agent {
namespace {

using nlohmann::json;

std::optional<std::string> non_blank(const json& item, std::string_view key) {
  auto text = json_read::text(item, key);
  if (!text) return std::nullopt;
  std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Built outside the coroutine: lambdas there must not capture its locals.
auto listing_job(std::filesystem::path folder) {
  return [folder = std::move(folder)]() -> Outcome<std::vector<SessionSummary>> {
    return list_claude_sessions(folder);
  };
}

}  // namespace

json codex_thread_list_params(const std::string& folder_path) {
  return {{"cwd", folder_path}, {"sortKey", "updated_at"}, {"sourceKinds", {"cli", "vscode", "appServer"}}};
}

std::vector<SessionSummary> codex_thread_summaries(const json& reply) {
  std::vector<SessionSummary> summaries;
  const json* data = json_read::member(reply, "data");
  if (data == nullptr || !data->is_array()) return summaries;
  for (const json& item : *data) {
    auto id = json_read::text(item, "id");
    if (!id) continue;
    auto prompt = non_blank(item, "name");
    if (!prompt) prompt = non_blank(item, "preview");
    summaries.push_back({std::move(*id), std::move(prompt)});
  }
  return summaries;
}

boost::asio::awaitable<Outcome<std::vector<SessionSummary>>> list_folder_sessions(std::string home,
                                                                                 CodexRequestPort& codex,
                                                                                 std::string agent_type,
                                                                                 std::string folder_path) {
  using Result = Outcome<std::vector<SessionSummary>>;
  const bool claude = agent_type == "claude-code";
  if (!claude && agent_type != "codex") {
    co_return Result::failure("Agent type '" + agent_type + "' does not support session listing");
  }
  if (claude) {
    if (home.empty()) co_return Result::failure(kUnknownHomeText);
    std::filesystem::path folder = claude_project_dir(home, folder_path);
    Result listed = co_await run_blocking_job(listing_job(std::move(folder)));
    co_return listed;
  }
  Outcome<json> reply = co_await codex_request(codex, "thread/list", codex_thread_list_params(folder_path));
  if (!reply.ok()) co_return Result::failure(reply.error());
  co_return codex_thread_summaries(reply.value());
}

}  // namespace quillmap::agent

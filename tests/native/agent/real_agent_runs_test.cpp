// Whole runs of the real `claude` program (pinned in tests/agents), offline
// against the loopback stand-in of its model service. Skipped when the
// program is not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent/run_control.hpp"
#include "agent/run_start.hpp"
#include "agent_runs_fixture.hpp"
#include "model_service.hpp"
#include "runtime/child_process.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Processes whose working folder lies inside `folder`.
int processes_working_in(const fs::path& folder) {
  // Non-process entries of /proc have no "cwd" link, and a process may end or be closed to this
  // user while the loop runs. Such reads set `ec` and the entry is passed over, so one of them
  // can't break the count.
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
    if (!ec && cwd.string().rfind(folder.string(), 0) == 0) ++count;
  }
  return count;
}

// Gives a copy of the first match in the order of the vector, or nullopt. It looks only at the
// events handed in and does not wait for more.
std::optional<json> find_event(const std::vector<json>& events, const std::string& kind) {
  for (const auto& e : events) {
    if (e["kind"] == kind) return e;
  }
  return std::nullopt;
}

TEST_F(AgentRunsTest, RealClaudeStreamsAsksPermissionWritesTheFileAndEndsOnKill) {
  if (!agent_program_installed("claude")) GTEST_SKIP() << "claude is not installed; run scripts/bootstrap";
  const fs::path home = dir_.path / "home";
  fs::create_directories(home);
  const std::string target = (fs::path(work()) / "hello.mmd").string();
  ModelService model({{"WRITE_FILE", target}});
  // The model service must exist before this, since its URL goes into the environment. The home
  // folder is one made for the test, so the program starts from an empty one.
  EnvOverride env({{"PATH", agent_programs_path()},
                   {"HOME", home.string()},
                   {"ANTHROPIC_BASE_URL", model.url()},
                   {"ANTHROPIC_API_KEY", "test-key"},
                   {"XDG_CONFIG_HOME", std::nullopt},
                   {"CLAUDE_CONFIG_DIR", std::nullopt}});

  std::string run_id = run(start_agent_session(
      services_, StartAgentParams{"Draw a diagram", work(), "claude-code", std::nullopt, std::nullopt, "real-1"}));
  auto request = log_->wait_event(run_id, "permission_request");
  ASSERT_TRUE(request) << ::testing::PrintToString(log_->of_run(run_id));
  EXPECT_EQ((*request)["tool_name"], "Write");
  EXPECT_EQ((*request)["tool_input"]["file_path"], target);
  // The input goes back as it was asked for, so the file written is the `target` checked below.
  run(respond_agent_permission(services_, run_id, (*request)["request_id"], true, (*request)["tool_input"],
                               std::nullopt));

  // The turn ends with its cost; the run goes on until it is killed.
  auto exit = log_->wait_event(run_id, "exit");
  ASSERT_TRUE(exit);
  // An event of kind "exit" stands for the end of a turn as well as the end of the run; `is_final`
  // tells them apart. Here it must be false.
  json turn_end = *exit;
  EXPECT_EQ(turn_end["is_error"], false);
  EXPECT_EQ(turn_end["is_final"], false);
  EXPECT_TRUE(turn_end["cost_usd"].is_number()) << turn_end;
  std::ifstream written(target);
  std::stringstream content;
  content << written.rdbuf();
  EXPECT_EQ(content.str(), "graph TD\n  A --> B\n");

  auto events = log_->of_run(run_id);
  auto ready = find_event(events, "session_ready");
  ASSERT_TRUE(ready);
  // The list of runs comes back as text, so the session id is looked for as a substring, and npos
  // would mean that the live run is not listed.
  EXPECT_NE(run(list_agent_runs(services_)).find((*ready)["session_id"].get<std::string>()), std::string::npos);
  // One streamed message among all the events is enough.
  bool streamed = false;
  for (const auto& e : events) streamed |= e["kind"] == "message" && e["is_streaming"] == true;
  EXPECT_TRUE(streamed);

  // The kill must give exactly one final exit. After the first one arrives, the pause leaves time
  // for a wrongly sent second one to reach the log before the count.
  run(kill_agent_run(services_, run_id));
  ASSERT_TRUE(log_->wait_final_exit(run_id));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int finals = 0;
  for (const auto& e : log_->of_run(run_id)) finals += e["kind"] == "exit" && e["is_final"] == true;
  EXPECT_EQ(finals, 1);
  // Helpers of the program die from the group's signal on their own time.
  EXPECT_TRUE(eventually([&] { return processes_working_in(work()) == 0; }));
}

}  // namespace
}  // namespace quillmap::agent

// Codex runs on the shared process of the real `codex app-server` (pinned in
// tests/agents), offline against the loopback stand-in of its model
// service. Skipped when the program is not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/availability.hpp"
#include "agent/codex_runs.hpp"
#include "agent/run_control.hpp"
#include "agent/run_start.hpp"
#include "agent_runs_fixture.hpp"
#include "model_service.hpp"
#include "runtime/child_process.hpp"
#include "runtime/command_error.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class RealCodexRuns : public AgentRunsTest {
 protected:
  void SetUp() override {
    AgentRunsTest::SetUp();
    if (!agent_program_installed("codex")) GTEST_SKIP() << "codex is not installed; run scripts/bootstrap";
    home_ = dir_.path / "home";
    fs::create_directories(home_ / ".codex");
    model_.emplace(std::map<std::string, std::string>{{"RUN_COMMAND", "touch approved.txt"}});
    std::ofstream(home_ / ".codex/config.toml")
        << "model = \"gpt-5\"\nmodel_provider = \"standin\"\n\n[model_providers.standin]\nname = \"standin\"\n"
        << "base_url = \"" << model_->url() << "/v1\"\nwire_api = \"responses\"\nenv_key = \"STANDIN_KEY\"\n";
    env_.emplace(std::map<std::string, std::optional<std::string>>{{"PATH", agent_programs_path()},
                                                                    {"HOME", home_.string()},
                                                                    {"CODEX_HOME", (home_ / ".codex").string()},
                                                                    {"STANDIN_KEY", "test-key"},
                                                                    {"OPENAI_API_KEY", std::nullopt}});
  }
  void TearDown() override {
    runtime::kill_all_children();
    env_.reset();
    AgentRunsTest::TearDown();
  }

  fs::path home_;
  std::optional<ModelService> model_;
  std::optional<EnvOverride> env_;
};

TEST_F(RealCodexRuns, OneSharedProcessCarriesARunWithAnApprovalAndItsKill) {
  // Two callers at once start one process (beside the model service).
  const std::size_t before = runtime::live_child_count();
  std::thread other([this] { run(ensure_agent_ready(services_, "codex")); });
  run(ensure_agent_ready(services_, "codex"));
  other.join();
  EXPECT_EQ(runtime::live_child_count(), before + 1);

  std::string run_id = run(start_agent_session(
      services_, StartAgentParams{"Run a command", work(), "codex", std::nullopt, std::nullopt, "codex-1"}));
  EXPECT_EQ(run_id, "codex-1");
  auto ready = log_->wait_event(run_id, "session_ready");
  ASSERT_TRUE(ready) << ::testing::PrintToString(log_->of_run(run_id));
  auto request = log_->wait_event(run_id, "permission_request");
  ASSERT_TRUE(request) << ::testing::PrintToString(log_->of_run(run_id));
  EXPECT_EQ((*request)["tool_name"], "Bash");
  run(respond_agent_permission(services_, run_id, (*request)["request_id"], true, std::nullopt, std::nullopt));
  auto turn_end = log_->wait_event(run_id, "exit");
  ASSERT_TRUE(turn_end) << ::testing::PrintToString(log_->of_run(run_id));
  EXPECT_EQ((*turn_end)["is_final"], false);
  EXPECT_TRUE(fs::exists(fs::path(work()) / "approved.txt"));
  EXPECT_TRUE(log_->wait_event(run_id, "usage"));
  // A Codex run is not one of the runs with a process of their own.
  EXPECT_EQ(run(list_agent_runs(services_)), "[]");

  run(kill_agent_run(services_, run_id));
  try {
    run(send_agent_message(services_, run_id, "more"));
    ADD_FAILURE() << "a killed run took a message";
  } catch (const runtime::CommandError& error) {
    EXPECT_STREQ(error.what(), "Run not found");
  }
  EXPECT_EQ(runtime::live_child_count(), before + 1);  // the shared process stays
}

}  // namespace
}  // namespace quillmap::agent

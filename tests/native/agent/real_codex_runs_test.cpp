// Codex runs on the shared process of the real `codex app-server` (pinned in
// tests/agents), offline against the loopback stand-in of its model
// service. Skipped when the program is not installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "agent/availability.hpp"
#include "agent/codex_runs.hpp"
#include "agent/run_control.hpp"
#include "agent/run_start.hpp"
#include "agent/session_deletion.hpp"
#include "agent/session_history.hpp"
#include "agent/session_listing.hpp"
#include "agent_runs_fixture.hpp"
#include "model_service.hpp"
#include "runtime/child_process.hpp"
#include "runtime/command_error.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test a home folder with a Codex configuration that points at a model service of its
// own. The service comes up first, because its URL is written into the configuration; the
// environment that leads the program there is set last.
class RealCodexRuns : public AgentRunsTest {
 protected:
  // The skip returns from here, so `model_` and `env_` stay empty when the program is missing.
  // TearDown runs all the same, and resetting an empty optional does nothing.
  void SetUp() override {
    AgentRunsTest::SetUp();
    if (!agent_program_installed("codex")) GTEST_SKIP() << "codex is not installed; run scripts/bootstrap";
    home_ = dir_.path / "home";
    fs::create_directories(home_ / ".codex");
    model_.emplace(std::map<std::string, std::string>{{"RUN_COMMAND", "touch approved.txt"}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test can start the program. `env_key` names the variable that holds the key, and
    // that variable is set just below.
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
    // The children are ended while the overridden environment and the model service still exist.
    // The service itself goes later, with the fixture object.
    runtime::kill_all_children();
    env_.reset();
    AgentRunsTest::TearDown();
  }

  // The exit events of the run: "exit", "exit error" or "exit final".
  std::vector<std::string> exits_of(const std::string& run_id) {
    // The parts add up: an exit with `is_error` false and `is_final` true gives "exit final", and
    // one with both true gives "exit error final". Exits stay in log order, so a test can compare
    // the whole list.
    std::vector<std::string> out;
    for (const auto& e : log_->of_run(run_id)) {
      if (e["kind"] == "exit") out.push_back(std::string("exit") + (e["is_error"] == true ? " error" : "") +
                                             (e["is_final"] == true ? " final" : ""));
    }
    return out;
  }
  // Asks anew on each call, so a test can compare the listing before and after a deletion. A
  // failed listing is recorded as a test failure and gives an empty set; an ASSERT can't be used
  // here, because it returns without a value.
  std::set<std::string> listed_sessions(SharedCodexPort& port) {
    auto listed = run(list_folder_sessions(home_.string(), port, "codex", work()));
    EXPECT_TRUE(listed.ok()) << listed.error();
    std::set<std::string> ids;
    if (listed.ok()) {
      for (const auto& summary : listed.value()) ids.insert(summary.session_id);
    }
    return ids;
  }

  fs::path home_;
  // Optional because it is built in SetUp, after the check that the program is installed.
  std::optional<ModelService> model_;
  std::optional<EnvOverride> env_;
};

TEST_F(RealCodexRuns, OneSharedProcessCarriesARunWithAnApprovalAndItsKill) {
  // Two callers at once start one process (beside the model service).
  const std::size_t before = runtime::live_child_count();
  // The second caller runs on a thread of its own so that the two calls can overlap. Both must
  // have returned before the children are counted, hence the join.
  std::thread other([this] { run(ensure_agent_ready(services_, "codex")); });
  run(ensure_agent_ready(services_, "codex"));
  other.join();
  EXPECT_EQ(runtime::live_child_count(), before + 1);

  std::string run_id = run(start_agent_session(
      services_, StartAgentParams{"Run a command", work(), "codex", std::nullopt, std::nullopt, "codex-1"}));
  // The last start parameter is used as the id of the run.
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
  // Without an exception the next statement, ADD_FAILURE, is reached and fails the test. An
  // exception of another type is not caught here and fails it too.
  try {
    run(send_agent_message(services_, run_id, "more"));
    ADD_FAILURE() << "a killed run took a message";
  } catch (const runtime::CommandError& error) {
    EXPECT_STREQ(error.what(), "Run not found");
  }
  EXPECT_EQ(runtime::live_child_count(), before + 1);  // the shared process stays
}

TEST_F(RealCodexRuns, ModeSwitchesAnInterruptADeclineAndTheSessionCommands) {
  // A turn that waits for a command approval: every mode is taken on its
  // thread, and the interrupt ends the turn without an error.
  std::string first = run(start_agent_session(
      services_, StartAgentParams{"Run a command", work(), "codex", std::nullopt, std::nullopt, "codex-i"}));
  auto first_ready = log_->wait_event(first, "session_ready");
  ASSERT_TRUE(first_ready) << ::testing::PrintToString(log_->of_run(first));
  // The request is left unanswered on purpose: it holds the turn open while the modes are switched
  // and the interrupt is sent.
  ASSERT_TRUE(log_->wait_event(first, "permission_request")) << ::testing::PrintToString(log_->of_run(first));
  for (const char* mode : {"manual", "acceptEdits", "plan", "auto"}) run(set_agent_permission_mode(services_, first, mode));
  // The interrupt travels as an ordinary message whose whole text is the Ctrl-C character, code 3.
  run(send_agent_message(services_, first, "\x03"));
  ASSERT_TRUE(log_->wait_event(first, "exit")) << ::testing::PrintToString(log_->of_run(first));
  // Leaves time for a late second exit. The match below takes exactly one element, "exit", so a
  // repeated, failed or final exit would break it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_THAT(exits_of(first), ::testing::ElementsAre("exit")) << ::testing::PrintToString(log_->of_run(first));
  EXPECT_FALSE(fs::exists(fs::path(work()) / "approved.txt"));

  // A declined command completes its item, and the turn goes on to its end.
  std::string second = run(start_agent_session(
      services_, StartAgentParams{"Run a command", work(), "codex", std::nullopt, std::nullopt, "codex-d"}));
  auto second_ready = log_->wait_event(second, "session_ready");
  ASSERT_TRUE(second_ready);
  auto request = log_->wait_event(second, "permission_request");
  ASSERT_TRUE(request) << ::testing::PrintToString(log_->of_run(second));
  // The fourth argument, false, declines the request.
  run(respond_agent_permission(services_, second, (*request)["request_id"], false, std::nullopt, ""));
  auto result = log_->wait_event(second, "tool_result");
  ASSERT_TRUE(result) << ::testing::PrintToString(log_->of_run(second));
  // The result carries the id of the request, which ties the declined command to the question
  // asked about it.
  EXPECT_EQ((*result)["tool_use_id"], (*request)["request_id"]);
  ASSERT_TRUE(log_->wait_event(second, "exit"));
  EXPECT_THAT(exits_of(second), ::testing::ElementsAre("exit"));
  // Both runs share the work folder and the file name, so this also shows that the interrupted
  // command of the first run did not run later.
  EXPECT_FALSE(fs::exists(fs::path(work()) / "approved.txt"));

  // A third run resumes the first thread.
  const std::string first_thread = (*first_ready)["session_id"];
  // The thread id goes in as the fourth start parameter, which was nullopt for the new sessions
  // above. The run has an id of its own, "codex-r", while its session id must be that of the first
  // run.
  std::string third = run(start_agent_session(
      services_, StartAgentParams{"Go on", work(), "codex", first_thread, std::nullopt, "codex-r"}));
  auto third_ready = log_->wait_event(third, "session_ready");
  ASSERT_TRUE(third_ready) << ::testing::PrintToString(log_->of_run(third));
  EXPECT_EQ((*third_ready)["session_id"], first_thread);
  run(kill_agent_run(services_, third));

  // Both threads are listed by the shared process; one is loaded and archived.
  SharedCodexPort port(services_);
  const std::string thread = (*second_ready)["session_id"];
  // A superset is asked for, so other sessions in the listing do no harm.
  EXPECT_THAT(listed_sessions(port), ::testing::IsSupersetOf({first_thread, thread}));
  auto history = run(load_session_history(home_.string(), "codex", work(), thread));
  ASSERT_TRUE(history.ok()) << history.error();
  // Must stop the test when it fails, because front() on an empty list is undefined.
  ASSERT_FALSE(history.value().empty());
  EXPECT_EQ(history.value().front().role, "user");
  EXPECT_EQ(history.value().front().text, "Run a command");
  // Unlike the loading of the history, the deletion takes the port to the shared process. The
  // fresh listing afterwards must no longer hold the thread.
  auto archived = run(delete_session(home_.string(), port, "codex", work(), thread));
  EXPECT_TRUE(archived.ok()) << archived.error();
  EXPECT_FALSE(listed_sessions(port).contains(thread));
}

}  // namespace
}  // namespace quillmap::agent

/*
 * Checks how a run id is resolved to the driver, input channel and session that serve it. The
 * fixture fills an `AgentManager` directly, either with runs that have a driver of their own or
 * with one Codex process shared by a set of run ids, and `find_run` is then asked for an id. No
 * agent program is started. The tests compare the identity of drivers and channels, so an equal
 * but separate one would not pass.
 */
#include <gtest/gtest.h>

#include "agent/codex_driver.hpp"
#include "agent/run_lookup.hpp"

namespace quillmap::agent {
namespace {

// Only the sending half is kept. That is enough here, because the tests compare channels and send
// nothing.
InputLineSender new_channel() { return runtime::make_channel<std::string>(kInputLineCapacity).first; }

class AgentRunLookup : public ::testing::Test {
 protected:
  // Returns a reference to the entry in the registry, not to the local `run`, which has been moved
  // from. Tests can thus compare a lookup with what the registry holds.
  AgentRun& add_run(const std::string& id, std::optional<std::string> session_id = std::nullopt) {
    AgentRun run{id, "claude-code", "/work", std::move(session_id), new_channel(),
                 make_driver_handle(create_agent_driver("claude-code")), std::nullopt};
    return manager_.runs.emplace(id, std::move(run)).first->second;
  }
  // Replaces any earlier process. The reference points into the optional, so it must not be used
  // after `codex_process` is reset.
  CodexProcess& start_codex(std::initializer_list<std::string> run_ids) {
    manager_.codex_process =
        CodexProcess{new_channel(), make_driver_handle(new_codex_driver()), run_ids, std::nullopt};
    return *manager_.codex_process;
  }

  AgentManager manager_;
};

TEST_F(AgentRunLookup, RunOfItsOwnGivesItsDriverChannelAndSession) {
  AgentRun& run = add_run("r1", "sess-1");
  add_run("r2");
  // `target` lives to the end of the test, which is why the driver is counted twice below: once
  // for the registry and once for this copy.
  auto target = find_run(manager_, "r1");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->driver, run.driver);
  EXPECT_TRUE(target->stdin_tx.same_channel(run.stdin_tx));
  EXPECT_EQ(target->session_id, "sess-1");
  EXPECT_EQ(find_run(manager_, "r2")->session_id, std::nullopt);
  // The lookup copies: the registry keeps its own handles.
  EXPECT_EQ(run.driver.use_count(), 2);
  EXPECT_EQ(records_json_text(std::vector<AgentRunInfo>{make_agent_run_info(run)}),
            R"([{"run_id":"r1","agent_type":"claude-code","folder_path":"/work","session_id":"sess-1"}])");
}

TEST_F(AgentRunLookup, CodexRunGivesTheSharedDriverAndNoSession) {
  CodexProcess& codex = start_codex({"c1", "c2"});
  as_codex_driver(*codex.driver->driver)->codex_initialize_request();
  auto target = find_run(manager_, "c2");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->driver, codex.driver);
  EXPECT_TRUE(target->stdin_tx.same_channel(codex.stdin_tx));
  EXPECT_EQ(target->session_id, std::nullopt);
}

TEST_F(AgentRunLookup, RunsOfTheirOwnComeBeforeCodexRuns) {
  // The same id is put in both places, so the result shows which one is asked first.
  AgentRun& run = add_run("same");
  start_codex({"same"});
  EXPECT_EQ(find_run(manager_, "same")->driver, run.driver);
}

TEST_F(AgentRunLookup, UnknownEndedOrKilledRunsGiveNone) {
  EXPECT_FALSE(find_run(manager_, "r1"));  // empty registry, no Codex process
  add_run("r1");
  CodexProcess& codex = start_codex({"c1"});
  // Ids must match exactly: "R1" does not find "r1", and an empty id finds nothing.
  EXPECT_FALSE(find_run(manager_, "R1"));
  EXPECT_FALSE(find_run(manager_, ""));

  manager_.runs.erase("r1");
  EXPECT_FALSE(find_run(manager_, "r1"));
  codex.run_ids.erase("c1");
  EXPECT_FALSE(find_run(manager_, "c1"));
  // The id is put back first, so that the last lookup fails because the process is gone and not
  // because the id is missing.
  codex.run_ids.insert("c1");
  manager_.codex_process.reset();  // the shared process ended
  EXPECT_FALSE(find_run(manager_, "c1"));
}

}  // namespace
}  // namespace quillmap::agent

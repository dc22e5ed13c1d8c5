// The shared Codex process against stand-in "codex" programs (shell scripts
// that answer the app-server protocol in a few fixed ways): its start and
// handshake wait, the Codex runs on it, and the session commands' requests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent/codex_runs.hpp"
#include "agent/run_control.hpp"
#include "agent/run_start.hpp"
#include "agent/session_deletion.hpp"
#include "agent/session_listing.hpp"
#include "agent_runs_fixture.hpp"
#include "runtime/child_process.hpp"
#include "runtime/command_error.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// An app-server that answers the handshake, starts threads T1, T2, … and
// starts a turn U-<thread> with one streamed word for every "turn/start";
// lists two threads and archives any. Notes its arguments and token, one
// line per start, and keeps every input line.
std::string answering_codex(const std::string& dir) {
  return "echo \"$*\" >> '" + dir + "/spawns.txt'\n"
         "printf '%s' \"$QUILLMAP_MCP_TOKEN\" > '" + dir + "/token.txt'\n"
         "n=0\n"
         "while IFS= read -r line; do\n"
         "  printf '%s\\n' \"$line\" >> '" + dir + "/in.txt'\n"
         "  id=$(printf '%s' \"$line\" | sed -n 's/^{\"id\":\\([0-9]*\\),.*/\\1/p')\n"
         "  thread=$(printf '%s' \"$line\" | sed -n 's/.*\"threadId\":\"\\([^\"]*\\)\".*/\\1/p')\n"
         "  case \"$line\" in\n"
         "    *'\"method\":\"initialize\"'*) printf '{\"id\":%s,\"result\":{}}\\n' \"$id\" ;;\n"
         "    *'\"method\":\"thread/start\"'*) n=$((n+1));"
         " printf '{\"id\":%s,\"result\":{\"thread\":{\"id\":\"T%s\"}}}\\n' \"$id\" \"$n\" ;;\n"
         "    *'\"method\":\"turn/start\"'*)"
         " printf '{\"method\":\"turn/started\",\"params\":{\"threadId\":\"%s\",\"turn\":{\"id\":\"U-%s\"}}}\\n' "
         "\"$thread\" \"$thread\";"
         " printf '{\"method\":\"item/agentMessage/delta\",\"params\":{\"threadId\":\"%s\",\"itemId\":\"m\","
         "\"delta\":\"on\"}}\\n' \"$thread\" ;;\n"
         "    *'\"method\":\"thread/list\"'*) printf '{\"id\":%s,\"result\":{\"data\":[{\"id\":\"T1\",\"name\":"
         "\" First \"},{\"id\":\"T2\",\"preview\":\"Second\"},{\"name\":\"no id\"}]}}\\n' \"$id\" ;;\n"
         "    *'\"method\":\"thread/archive\"'*) printf '{\"id\":%s,\"result\":{}}\\n' \"$id\" ;;\n"
         "  esac\n"
         "done";
}

class CodexProcessTest : public AgentRunsTest {
 protected:
  void SetUp() override {
    AgentRunsTest::SetUp();
    set_codex_handshake_timing({100, std::chrono::milliseconds(20)});
  }
  void TearDown() override {
    runtime::kill_all_children();
    set_codex_handshake_timing({});
    AgentRunsTest::TearDown();
  }

  StartAgentParams codex_params(const std::string& run_id) {
    return StartAgentParams{"hello " + run_id, work(), "codex", std::nullopt, std::nullopt, run_id};
  }
  bool registered() {
    auto guard = services_.state->mutex.lock_blocking();
    return services_.state->manager.codex_process.has_value();
  }
  // The text `task` failed with, "(success)" when it did not.
  template <class T>
  std::string failure_of(boost::asio::awaitable<T> task) {
    try {
      run(std::move(task));
      return "(success)";
    } catch (const runtime::CommandError& error) {
      return error.what();
    }
  }
  // The methods of the lines the process read, "initialize"/"initialized"
  // left out, each with the thread or turn it names.
  std::vector<std::string> methods_read() {
    std::vector<std::string> out;
    for (const auto& text : lines_of(file("in.txt"))) {
      json line = json::parse(text);
      const std::string method = line["method"];
      if (method == "initialize" || method == "initialized") continue;
      const json& params = line["params"];
      std::string what = method;
      if (params.contains("turnId")) {
        what += " " + params["turnId"].get<std::string>();
      } else if (params.contains("threadId")) {
        what += " " + params["threadId"].get<std::string>();
      }
      out.push_back(what);
    }
    return out;
  }
};

TEST_F(CodexProcessTest, AHandshakeTimeOutKeepsTheProcessForTheNextCall) {
  set_codex_handshake_timing({5, std::chrono::milliseconds(20)});
  // Answers the handshake only once the test lets it.
  stand_in("echo started >> '" + file("spawns.txt") + "'\nread -r line\nwhile [ ! -e '" + file("go") +
               "' ]; do sleep 0.05; done\nprintf '{\"id\":1,\"result\":{}}\\n'\nexec sleep 300",
           "codex");
  const std::size_t before = runtime::live_child_count();
  EXPECT_EQ(failure_of(ensure_codex_driver(services_)), "Codex handshake timed out");
  EXPECT_TRUE(registered());
  EXPECT_EQ(runtime::live_child_count(), before + 1);
  EXPECT_EQ(failure_of(ensure_codex_driver(services_)), "Codex handshake timed out");

  std::ofstream(file("go")) << "";
  set_codex_handshake_timing({200, std::chrono::milliseconds(20)});
  EXPECT_EQ(failure_of(ensure_codex_driver(services_)), "(success)");
  EXPECT_EQ(lines_of(file("spawns.txt")).size(), 1u);
  EXPECT_EQ(runtime::live_child_count(), before + 1);
}

TEST_F(CodexProcessTest, AProcessThatEndsDuringStartUpFailsEveryCallerAndIsStartedAgain) {
  stand_in("echo started >> '" + file("spawns.txt") + "'", "codex");
  SharedCodexPort port(services_);
  EXPECT_EQ(failure_of(ensure_codex_driver(services_)), "Codex process exited during startup");
  EXPECT_EQ(failure_of(start_agent_session(services_, codex_params("c1"))), "Codex process exited during startup");
  auto listed = run(list_folder_sessions("", port, "codex", work()));
  EXPECT_EQ(listed.ok() ? "(success)" : listed.error(), "Codex process exited during startup");
  EXPECT_EQ(lines_of(file("spawns.txt")).size(), 3u);
  EXPECT_TRUE(eventually([&] { return !registered(); }));
  EXPECT_EQ(failure_of(kill_agent_run(services_, "c1")), "Run not found");
}

TEST_F(CodexProcessTest, TheConfigurationReachesTheProcessAndNeverStaysBehind) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  services_.mcp_server_port = acceptor.local_endpoint().port();
  token_ = "0c5a2e4e-1111-4222-8333-444455556666";
  const fs::path configs = services_.data_dir / "agent-runs";
  auto no_config_left = [&] { return !fs::exists(configs) || fs::is_empty(configs); };

  // No program to start: the configuration written for it goes again.
  setenv("PATH", (dir_.path / "bin").c_str(), 1);
  EXPECT_EQ(failure_of(ensure_codex_driver(services_)), "Failed to spawn codex: No such file or directory (os error 2)");
  EXPECT_FALSE(registered());
  EXPECT_TRUE(no_config_left());
  setenv("PATH", ((dir_.path / "bin").string() + ":" + old_path_).c_str(), 1);

  stand_in(answering_codex(dir_.path.string()), "codex");
  EXPECT_EQ(failure_of(ensure_codex_driver(services_)), "(success)");
  EXPECT_TRUE(no_config_left());
  std::ifstream token_file(file("token.txt"));
  std::string token((std::istreambuf_iterator<char>(token_file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(token, *token_);
  auto spawns = lines_of(file("spawns.txt"));
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_THAT(spawns[0], ::testing::HasSubstr("mcp_servers.quillmap-mcp.url=\"http://127.0.0.1:" +
                                              std::to_string(services_.mcp_server_port) + "/mcp\""));
  EXPECT_EQ(spawns[0].find(*token_), std::string::npos);
  // The first line the process read is the handshake.
  EXPECT_EQ(json::parse(lines_of(file("in.txt")).at(0))["method"], "initialize");
}

TEST_F(CodexProcessTest, OnlyTheRunTheSharedDriverServesIsSteeredOrInterrupted) {
  stand_in(answering_codex(dir_.path.string()), "codex");
  EXPECT_EQ(run(start_agent_session(services_, codex_params("A"))), "A");
  ASSERT_TRUE(log_->wait_event("A", "message"));
  EXPECT_EQ(run(start_agent_session(services_, codex_params("B"))), "B");
  ASSERT_TRUE(log_->wait_event("B", "message"));

  // B has taken the process's thread over: A is no longer steered, and its
  // kill leaves B's thread and turn alone.
  EXPECT_EQ(failure_of(send_agent_message(services_, "A", "more")), "Run not found");
  EXPECT_EQ(failure_of(set_agent_permission_mode(services_, "A", "plan")), "Run not found");
  run(kill_agent_run(services_, "A"));
  EXPECT_EQ(failure_of(kill_agent_run(services_, "A")), "Run not found");
  run(set_agent_permission_mode(services_, "B", "auto"));
  run(send_agent_message(services_, "B", "\x03"));
  run(kill_agent_run(services_, "B"));
  EXPECT_EQ(failure_of(send_agent_message(services_, "B", "more")), "Run not found");

  EXPECT_TRUE(eventually([&] { return methods_read().size() == 10; })) << ::testing::PrintToString(methods_read());
  EXPECT_THAT(methods_read(),
              ElementsAre("thread/start", "turn/start T1", "turn/interrupt U-T1", "thread/unsubscribe T1",
                          "thread/start", "turn/start T2", "thread/settings/update T2", "turn/interrupt U-T2",
                          "turn/interrupt U-T2", "thread/unsubscribe T2"));
  EXPECT_TRUE(registered());  // the shared process stays
}

TEST_F(CodexProcessTest, AStartThatCannotQueueItsLinesForgetsItsRunId) {
  // Answers the handshake, then stops reading: the input writer's next write fails.
  stand_in("read -r line\nprintf '{\"id\":1,\"result\":{}}\\n'\nexec sleep 300 <&-", "codex");
  run(ensure_codex_driver(services_));
  SharedCodexPort port(services_);
  ASSERT_TRUE(eventually([&] {
    auto reply = run(codex_request(port, "thread/list", json::object(), std::chrono::milliseconds(50)));
    return !reply.ok() && reply.error() == "channel closed";
  }));
  EXPECT_EQ(failure_of(start_agent_session(services_, codex_params("lost"))), "channel closed");
  EXPECT_EQ(failure_of(kill_agent_run(services_, "lost")), "Run not found");
}

TEST_F(CodexProcessTest, SessionRequestsGoThroughTheSharedProcess) {
  stand_in(answering_codex(dir_.path.string()), "codex");
  SharedCodexPort port(services_);
  auto listed = run(list_folder_sessions("", port, "codex", work()));
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(records_json_text(listed.value()),
            R"([{"session_id":"T1","first_prompt":"First"},{"session_id":"T2","first_prompt":"Second"}])");
  auto deleted = run(delete_session("", port, "codex", work(), "01a28305-46b9"));
  EXPECT_TRUE(deleted.ok()) << deleted.error();

  std::vector<json> requests;
  for (const auto& text : lines_of(file("in.txt"))) {
    json line = json::parse(text);
    if (line.contains("id") && line["method"] != "initialize") requests.push_back(line);
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "thread/list");
  EXPECT_EQ(requests[0]["params"], codex_thread_list_params(work()));
  EXPECT_EQ(requests[1]["method"], "thread/archive");
  EXPECT_EQ(requests[1]["params"], json({{"threadId", "01a28305-46b9"}}));
  EXPECT_EQ(lines_of(file("spawns.txt")).size(), 1u);
}

}  // namespace
}  // namespace quillmap::agent

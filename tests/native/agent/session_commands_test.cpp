// The session commands' bodies: their checks and errors, the Claude Code
// files they read and remove, and the Codex requests they send through a
// stand-in of the shared Codex process.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <set>
#include <sstream>

#include "agent/session_deletion.hpp"
#include "agent/session_history.hpp"
#include "agent/session_listing.hpp"
#include "agent/session_store.hpp"
#include "piped_codex_port.hpp"
#include "runtime/runtime.hpp"
#include "scratch_folder.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

template <typename T>
T run(boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(runtime::Runtime::instance().executor(), std::move(task), boost::asio::use_future).get();
}

template <typename T>
std::string error_of(const Outcome<T>& outcome) {
  return outcome.ok() ? "(success)" : outcome.error();
}

fs::path source(const char* relative) { return fs::path(QUILLMAP_SOURCE_DIR) / relative; }

// A port that must never be used: the Claude Code paths and the early checks.
class UnusedPort final : public CodexRequestPort {
 public:
  boost::asio::awaitable<Outcome<PendingReplyReceiver>> send_request(LineBuilder) override {
    ADD_FAILURE() << "the Codex process was asked";
    co_return Outcome<PendingReplyReceiver>::failure("unused");
  }
};

class SessionCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path().string();
    project_ = claude_project_dir(home_, "/w/My Project");
    fs::create_directories(project_);
  }

  void write_transcript(const std::string& id, const std::string& text) {
    std::ofstream(project_ / (id + ".jsonl")) << text;
  }

  testing::ScratchFolder scratch_;
  std::string home_;
  fs::path project_;
  UnusedPort unused_;
};

TEST_F(SessionCommandsTest, ChecksComeFirstInTheirOrder) {
  write_transcript("ab", "");
  struct Case {
    std::string home, agent, id, load, remove;
  };
  const Case cases[] = {
      {home_, "Claude-Code", "zz", "Agent type 'Claude-Code' does not support session history",
       "Agent type 'Claude-Code' does not support session deletion"},
      {home_, "claude_code", "ab", "Agent type 'claude_code' does not support session history",
       "Agent type 'claude_code' does not support session deletion"},
      {home_, "claude-code", "../ab", "Invalid session_id: ../ab", "Invalid session_id: ../ab"},
      {home_, "codex", "a b", "Invalid session_id: a b", "Invalid session_id: a b"},
      {home_, "claude-code", "", "Invalid session_id: ", "Invalid session_id: "},
      {"", "claude-code", "ab", "unknown path", "unknown path"},
      {home_, "claude-code", "cd", "No such file or directory (os error 2)", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(run(load_session_history(c.home, c.agent, "/w/My Project", c.id))), c.load) << c.agent << c.id;
    EXPECT_EQ(error_of(run(delete_session(c.home, unused_, c.agent, "/w/My Project", c.id))), c.remove)
        << c.agent << c.id;
  }
  EXPECT_TRUE(fs::exists(project_ / "ab.jsonl"));
  EXPECT_EQ(error_of(run(list_folder_sessions(home_, unused_, "Codex", "/w"))),
            "Agent type 'Codex' does not support session listing");
  EXPECT_EQ(error_of(run(list_folder_sessions("", unused_, "claude-code", "/w"))), "unknown path");
  EXPECT_EQ(error_of(run(load_session_history("", "codex", "/w", "ab"))), "unknown path");
}

TEST_F(SessionCommandsTest, ClaudeSessionsAreListedLoadedAndDeletedInTheSameFolder) {
  write_transcript("0a", R"({"type":"user","message":{"role":"user","content":"Draw a graph"}})" "\n");
  write_transcript("0b", "");

  auto listed = run(list_folder_sessions(home_, unused_, "claude-code", "/w/My Project"));
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::set<std::string> ids;
  for (const auto& summary : listed.value()) ids.insert(summary.session_id);
  EXPECT_EQ(ids, (std::set<std::string>{"0a", "0b"}));

  auto loaded = run(load_session_history(home_, "claude-code", "/w/My Project", "0a"));
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_EQ(loaded.value().size(), 1u);
  EXPECT_EQ(loaded.value()[0].text, "Draw a graph");

  EXPECT_TRUE(run(delete_session(home_, unused_, "claude-code", "/w/My Project", "0a")).ok());
  EXPECT_EQ(error_of(run(delete_session(home_, unused_, "claude-code", "/w/My Project", "0a"))),
            "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::exists(project_ / "0b.jsonl"));

  auto none = run(list_folder_sessions(home_, unused_, "claude-code", "/never/used"));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
}

TEST_F(SessionCommandsTest, CodexHistoryComesFromTheRolloutWhateverTheFolder) {
  fs::create_directories(codex_sessions_dir(home_) / "2026");
  std::ofstream(codex_sessions_dir(home_) / "2026" / "rollout-x-ab12.jsonl")
      << R"({"type":"event_msg","payload":{"type":"user_message","message":"hi"}})" "\n";
  auto loaded = run(load_session_history(home_, "codex", "/anything", "ab12"));
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_EQ(loaded.value().size(), 1u);
  EXPECT_EQ(loaded.value()[0].text, "hi");
  auto missing = run(load_session_history(home_, "codex", "/anything", "cd34"));
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing.value().empty());
}

class CodexSessionRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path node = source(".tools/node/bin/node");
    if (!fs::exists(node)) GTEST_SKIP() << "the project's Node.js is not installed; run scripts/bootstrap";
    port_ = std::make_unique<testing::PipedCodexPort>(std::vector<std::string>{
        node.string(), source("tests/native/agent/fixtures/codex_stand_in.mjs").string(), log_.string()});
    ASSERT_TRUE(port_->handshake(std::chrono::seconds(20)));
  }

  std::vector<std::string> received() {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing::ScratchFolder scratch_;
  fs::path log_ = scratch_.path() / "received.jsonl";
  std::unique_ptr<testing::PipedCodexPort> port_;
};

TEST_F(CodexSessionRequestsTest, ListingSendsThreadListAndKeepsTheReplyOrder) {
  auto listed = run(list_folder_sessions("", *port_, "codex", "C:\\w\\My \"Project\""));
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(records_json_text(listed.value()),
            R"([{"session_id":"b2","first_prompt":"Draw a graph"},{"session_id":"a1","first_prompt":null},)"
            R"({"session_id":"c3","first_prompt":"Named"}])");
  auto lines = received();
  ASSERT_EQ(lines.size(), 3u);  // initialize, initialized, thread/list
  EXPECT_EQ(lines[2], R"({"id":2,"method":"thread/list","params":{"cwd":"C:\\w\\My \"Project\"",)"
                      R"("sortKey":"updated_at","sourceKinds":["cli","vscode","appServer"]}})");

  auto error_answer = run(list_folder_sessions("", *port_, "codex", "/error"));
  ASSERT_TRUE(error_answer.ok());
  EXPECT_TRUE(error_answer.value().empty());
}

TEST_F(CodexSessionRequestsTest, DeletionArchivesTheThread) {
  EXPECT_TRUE(run(delete_session("", *port_, "codex", "/ignored", "0f3A-9b")).ok());
  EXPECT_EQ(received().back(), R"({"id":2,"method":"thread/archive","params":{"threadId":"0f3A-9b"}})");
  EXPECT_EQ(error_of(run(delete_session("", *port_, "codex", "/w", "dead"))), "Codex failed to archive the session");
}

TEST_F(CodexSessionRequestsTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
  auto executor = runtime::Runtime::instance().executor();
  auto first = boost::asio::co_spawn(executor, delete_session("", *port_, "codex", "/w", "a1"), boost::asio::use_future);
  auto second = boost::asio::co_spawn(executor, delete_session("", *port_, "codex", "/w", "dead"), boost::asio::use_future);
  auto third = boost::asio::co_spawn(executor, list_folder_sessions("", *port_, "codex", "/w"), boost::asio::use_future);
  EXPECT_TRUE(first.get().ok());
  EXPECT_EQ(error_of(second.get()), "Codex failed to archive the session");
  EXPECT_EQ(third.get().value().size(), 3u);
}

TEST_F(CodexSessionRequestsTest, SilenceTimesOutAndAnEndedProcessClosesTheSlot) {
  using std::chrono::milliseconds;
  auto silent = run(codex_request(*port_, "thread/list", codex_thread_list_params("/silent"), milliseconds(300)));
  EXPECT_EQ(error_of(silent), "thread/list timed out");
  auto archive = run(codex_request(*port_, "thread/archive", json{{"threadId", "e0"}}, milliseconds(300)));
  EXPECT_EQ(error_of(archive), "thread/archive timed out");
  // The silent requests left their slots behind; the next request still works.
  EXPECT_TRUE(run(delete_session("", *port_, "codex", "/w", "a1")).ok());

  EXPECT_EQ(error_of(run(delete_session("", *port_, "codex", "/w", "ff"))), "thread/archive channel closed");
  EXPECT_EQ(error_of(run(list_folder_sessions("", *port_, "codex", "/w"))), "Codex process not available");
}

TEST_F(CodexSessionRequestsTest, ListingChannelClosedWhenTheProcessEnds) {
  EXPECT_EQ(error_of(run(list_folder_sessions("", *port_, "codex", "/exit"))), "thread/list channel closed");
}

// The real `codex app-server` answers both requests offline from its own
// session store: the recorded rollout is listed for its folder, loads, and
// is archived.
TEST(RealCodexSessions, ListedLoadedAndArchived) {
  const fs::path codex = source("tests/agents/node_modules/.bin/codex");
  if (!fs::exists(codex)) GTEST_SKIP() << "codex is not installed; run scripts/bootstrap";
  testing::ScratchFolder scratch;
  const fs::path home = scratch.path() / "home";
  const fs::path work = home / "diagrams";
  fs::create_directories(work);
  const std::string id = "01a28305-46b9-7f62-9945-f8e47323ed8c";
  const fs::path day = home / ".codex" / "sessions" / "2026" / "12" / "17";
  fs::create_directories(day);
  {
    std::ifstream in(source("tests/native/agent/fixtures/codex-rollout.jsonl"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string rollout = text.str();
    for (auto at = rollout.find("/home/user"); at != std::string::npos; at = rollout.find("/home/user", at)) {
      rollout.replace(at, 10, home.string());
      at += home.string().size();
    }
    std::ofstream(day / ("rollout-2026-12-17T08-01-12-" + id + ".jsonl"), std::ios::binary) << rollout;
  }
  // Codex lists the threads of its configured model provider: the one the
  // session was recorded with.
  std::ofstream(home / ".codex" / "config.toml") << "model_provider = \"standin\"\n\n[model_providers.standin]\n"
                                                    "name = \"Stand-in\"\nbase_url = \"http://127.0.0.1:9/v1\"\n"
                                                    "wire_api = \"responses\"\n";
  std::string path = source(".tools/node/bin").string() + ":" + std::getenv("PATH");
  testing::PipedCodexPort port({codex.string(), "app-server", "--stdio"},
                               {{"HOME", home.string()}, {"CODEX_HOME", (home / ".codex").string()}, {"PATH", path}});
  ASSERT_TRUE(port.handshake(std::chrono::seconds(30)));

  auto listed = run(list_folder_sessions(home.string(), port, "codex", work.string()));
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(listed.value()[0].session_id, id);
  EXPECT_EQ(listed.value()[0].first_prompt, "Draw a flowchart from Start to Done in hello.mmd");

  auto loaded = run(load_session_history(home.string(), "codex", work.string(), id));
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().size(), 5u);

  auto archived = run(delete_session(home.string(), port, "codex", work.string(), id));
  EXPECT_TRUE(archived.ok()) << error_of(archived);
  auto after = run(list_folder_sessions(home.string(), port, "codex", work.string()));
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_TRUE(after.value().empty());
  EXPECT_EQ(error_of(run(delete_session(home.string(), port, "codex", work.string(), "0ff"))),
            "Codex failed to archive the session");
}

TEST(CodexReplyWait, AReplyPresentAtTheDeadlineCounts) {
  std::promise<json> sender;
  sender.set_value(json{{"ok", true}});
  auto reply = run(await_codex_reply(sender.get_future(), "thread/list", std::chrono::milliseconds(0)));
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply.value(), json({{"ok", true}}));
}

}  // namespace
}  // namespace quillmap::agent

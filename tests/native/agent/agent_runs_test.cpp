// Runs with a process of their own, against stand-in "claude" programs that
// print scripted lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent/claude_code_driver.hpp"
#include "agent/mcp_config.hpp"
#include "agent/run_control.hpp"
#include "agent/run_start.hpp"
#include "agent_runs_fixture.hpp"
#include "runtime/child_process.hpp"
#include "runtime/command_error.hpp"

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An event in short: its kind, plus what tells it apart.
std::string brief(const json& e) {
  const std::string kind = e["kind"];
  if (kind == "session_ready") return "session_ready " + e["session_id"].get<std::string>();
  if (kind == "message") return "message " + e["text"].get<std::string>();
  if (kind == "usage") return "usage " + std::to_string(e["output_tokens"].get<int>());
  if (kind == "exit") {
    // The flags come first and the error text last: an error result that is final and carries
    // "Stopped" reads "exit error final Stopped". A null error adds nothing, so a run ended
    // without one reads "exit final".
    std::string out = std::string("exit") + (e["is_error"] == true ? " error" : "") +
                      (e["is_final"] == true ? " final" : "");
    if (e["error"].is_string()) out += " " + e["error"].get<std::string>();
    return out;
  }
  // The remaining kinds show their bare name, so two events of such a kind that differ in their
  // fields look the same here.
  return kind;
}

std::vector<std::string> briefs(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(brief(e));
  return out;
}

// The three lines differ in what they do to a run: kInit gives session_ready, kSuccess ends a turn
// with an exit that is not final, and kFailure ends the whole run with a final exit carrying
// "Stopped".
const std::string kInit = R"({"type":"system","subtype":"init","session_id":"5e55-a1"})";
const std::string kSuccess = R"({"type":"result","subtype":"success","is_error":false,"total_cost_usd":0.25})";
const std::string kFailure = R"({"type":"result","subtype":"error_during_execution","is_error":true,"errors":["Stopped"]})";
// The text is pasted into the JSON without escaping. Callers use this to pass JSON escapes (an
// escaped CR, half of a surrogate pair) or raw bytes that are not UTF-8; a plain quote in the text
// would break the line.
std::string assistant(const std::string& text) {
  return R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":")" + text + R"("}]}})";
}

// The fields are set by position: prompt, folder, agent type, session to resume, permission mode,
// run id. Without a run id the start picks one, so use the id it returns.
StartAgentParams params_in(const std::string& folder, std::optional<std::string> run_id = std::nullopt) {
  return StartAgentParams{"hello", folder, "claude-code", std::nullopt, std::nullopt, std::move(run_id)};
}

TEST_F(AgentRunsTest, OutputLinesBecomeEventsWithOneFinalExit) {
  struct Case {
    std::string name;
    std::string output;  // the stand-in's whole output, bytes as they are
    std::vector<std::string> events;
  };
  // End of output counts as a clean end only when the last event was a turn's result. Result then
  // end gives "exit" and "exit final"; a message after the result, or no output at all, makes the
  // closing exit an error with "Process exited unexpectedly". An error result is itself the final
  // exit, so nothing follows it.
  const std::vector<Case> cases = {
      {"silent exit", "", {"exit error final Process exited unexpectedly"}},
      {"result then end of output", kInit + "\n" + kSuccess + "\n",
       {"session_ready 5e55-a1", "exit", "exit final"}},
      {"an event after the result", kSuccess + "\n" + assistant("more") + "\n",
       {"exit", "message more", "exit error final Process exited unexpectedly"}},
      {"blank lines change nothing", "\n" + kSuccess + "\r\n \t \n\r\n", {"exit", "exit final"}},
      {"CR LF and a last line without LF", kInit + "\r\n" + assistant("a\\rb") + "\r\r\n" + kSuccess,
       {"session_ready 5e55-a1", "message a\rb", "exit", "exit final"}},
      {"invalid UTF-8 does not end the run", assistant("bad \xff byte") + "\n" + kSuccess + "\n",
       {"message bad \xEF\xBF\xBD byte", "exit", "exit final"}},
      {"a lone surrogate escape loses no line", assistant("half \\ud800 pair") + "\n" + kSuccess + "\n",
       {"message half \xEF\xBF\xBD pair", "exit", "exit final"}},
      {"an error result ends the run; the rest is never read",
       kFailure + "\n" + assistant("never") + "\n",
       {"exit error final Stopped"}},
  };
  for (const auto& c : cases) {
    std::ofstream(file("out.txt"), std::ios::binary) << c.output;
    // The shell closes its standard output and then sleeps on. The reader thus meets the end of
    // output while the process is still alive, and the run must end without waiting 300 s for the
    // program.
    stand_in("cat '" + file("out.txt") + "'; exec >&-; sleep 300");
    // The case name doubles as the run id, which keeps the cases apart in the one log they share.
    std::string run_id = run(start_agent_session(services_, params_in(work(), c.name)));
    ASSERT_TRUE(log_->wait_final_exit(run_id)) << c.name;
    // The run may leave the list a little after its final exit is logged, hence the polling.
    // Reading the events after both steps gives a surplus event time to show up in the comparison
    // below.
    ASSERT_TRUE(eventually([&] { return run(list_agent_runs(services_)) == "[]"; })) << c.name;
    EXPECT_THAT(briefs(log_->of_run(run_id)), ElementsAreArray(c.events)) << c.name;
  }
  EXPECT_TRUE(eventually([] { return runtime::live_child_count() == 0; }));
}

TEST_F(AgentRunsTest, FloodOfLinesArrivesWholeAndInOrder) {
  {
    std::ofstream out(file("out.txt"));
    for (int i = 1; i <= 10000; ++i) {
      // Line i carries the token count i, so a lost, doubled or swapped line shows up at its own
      // index in the check below.
      out << R"({"type":"stream_event","event":{"type":"message_delta","usage":{"output_tokens":)" << i << "}}}\n";
    }
  }
  stand_in("cat '" + file("out.txt") + "'");
  std::string run_id = run(start_agent_session(services_, params_in(work())));
  ASSERT_TRUE(log_->wait_final_exit(run_id));
  auto events = log_->of_run(run_id);
  // 10000 usage events plus the closing exit. This must be an ASSERT, because the loop below
  // indexes the vector without checking its size.
  ASSERT_EQ(events.size(), 10001u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(events[i]["output_tokens"], i + 1) << i;
  EXPECT_EQ(brief(events.back()), "exit error final Process exited unexpectedly");
}

// Streaming updates each carry the whole text so far: a burst of them is
// sent as a few updates, in order and growing, ending with the whole text;
// and an update is not held back while the program is silent.
TEST_F(AgentRunsTest, StreamingUpdatesOfABurstAreMergedButNeverHeldBack) {
  const std::string start = R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})";
  // The returned line brings its own LF, unlike the one from assistant(), which is why the writes
  // to later.txt add LFs only after the other two lines.
  auto delta = [](const std::string& text) {
    return R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":")" +
           text + "\"}}}\n";
  };
  std::string whole;
  {
    std::ofstream out(file("burst.txt"));
    out << start << "\n";
    for (int i = 0; i < 5000; ++i) {
      // Each piece is 8 bytes, such as "w3-abcd ", so the full burst text comes to 40000 bytes. An
      // update per piece would resend the growing text 5000 times.
      const std::string piece = "w" + std::to_string(i % 10) + "-abcd ";
      whole += piece;
      out << delta(piece);
    }
    std::ofstream(file("later.txt")) << delta("later") << assistant("done") << "\n" << kSuccess << "\n";
  }
  // The program writes the rest only once the test has seen the burst (or
  // after 30 s), however long a loaded machine takes to read it.
  stand_in("cat '" + file("burst.txt") + "'; i=0; while [ ! -e '" + file("go") +
           "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; cat '" + file("later.txt") + "'");
  std::string run_id = run(start_agent_session(services_, params_in(work())));

  // While the program waits, the page has the whole burst.
  const bool burst_seen = log_->wait_for([&](const std::vector<nlohmann::json>& all) {
    return !all.empty() && all.back()["run_id"] == run_id && all.back()["event"]["kind"] == "message" &&
           all.back()["event"]["text"] == whole;
  });
  std::ofstream(file("go")).put('\n');
  ASSERT_TRUE(burst_seen);
  ASSERT_TRUE(log_->wait_final_exit(run_id));
  auto events = log_->of_run(run_id);
  std::vector<std::string> streamed;
  for (const auto& e : events) {
    if (e["kind"] == "message" && e["is_streaming"] == true) streamed.push_back(e["text"]);
  }
  // At least one update shows the burst and another adds "later". With 5001 deltas sent, staying
  // below 2000 proves that merging took place without fixing how many updates a given machine
  // produces.
  ASSERT_GE(streamed.size(), 2u);
  EXPECT_LT(streamed.size(), 2000u);
  // Starts at 1 because each text is held against the one before it: strictly longer, and
  // beginning with the earlier text. A repeated, reordered or restarted update fails one of the
  // two checks.
  for (std::size_t i = 1; i < streamed.size(); ++i) {
    ASSERT_GT(streamed[i].size(), streamed[i - 1].size()) << i;
    ASSERT_EQ(streamed[i].compare(0, streamed[i - 1].size(), streamed[i - 1]), 0) << i;
  }
  EXPECT_EQ(streamed.back(), whole + "later");
  std::vector<std::string> tail;
  // Stepping back three is within range: the checks above have established two streamed messages,
  // and the final exit waited for is a third event.
  for (auto it = events.end() - 3; it != events.end(); ++it) tail.push_back(brief(*it));
  EXPECT_THAT(tail, ElementsAre("message done", "exit", "exit final"));
}

TEST_F(AgentRunsTest, SessionIdIsStoredBeforeItsEventGoesOutAndListed) {
  // The outlet looks the run up at the moment the event arrives.
  std::optional<std::string> listed_at_event;
  // The events now go to this outlet, which still has to pass them on to log_, since the waits
  // below watch the log. It refers to a local variable, so the test waits for the final exit
  // before it returns.
  services_.state->events.open([this, &listed_at_event](const json& payload) {
    if (payload["event"]["kind"] == "session_ready") {
      auto guard = services_.state->mutex.lock_blocking();
      // There is a single run in this test, so the loop leaves that run's stored session id, or
      // nullopt if none has been stored yet.
      for (const auto& [id, r] : services_.state->manager.runs) listed_at_event = r.session_id;
    }
    // Logged after the lookup: once a wait on the log has seen the event, listed_at_event has
    // already been set, and the log's mutex makes that write visible to the test's thread.
    log_->add(payload);
  });
  // The stand-in reports its session once it has a second line.
  stand_in("read first; read second; echo '" + kInit + "'; sleep 300");
  std::string run_id = run(start_agent_session(services_, params_in(work(), "r1")));
  EXPECT_EQ(run(list_agent_runs(services_)),
            R"([{"run_id":"r1","agent_type":"claude-code","folder_path":")" + work() + R"(","session_id":null}])");
  run(send_agent_message(services_, run_id, "go on"));
  ASSERT_TRUE(log_->wait_for([](const auto& all) { return !all.empty(); }));
  // Comparing the optional with a string also fails when it is empty, so a run listed without its
  // session id at that moment is caught.
  EXPECT_EQ(listed_at_event, "5e55-a1");
  EXPECT_EQ(run(list_agent_runs(services_)),
            R"([{"run_id":"r1","agent_type":"claude-code","folder_path":")" + work() + R"(","session_id":"5e55-a1"}])");
  run(kill_agent_run(services_, run_id));
  ASSERT_TRUE(log_->wait_final_exit(run_id));
}

TEST_F(AgentRunsTest, LineCommandsReachTheProgramInOrderAndKillEndsEverything) {
  // The stand-in keeps what it reads and leaves a helper in its group.
  stand_in("sleep 300 & cat > '" + file("in.txt") + "'");
  std::string run_id = run(start_agent_session(services_, params_in(work(), "r1")));
  // A message that is exactly the byte 0x03 becomes an interrupt request. With anything after it,
  // as in the next call, it goes out as ordinary user text.
  run(send_agent_message(services_, run_id, "\x03"));
  run(send_agent_message(services_, run_id, "\x03x"));
  run(set_agent_permission_mode(services_, run_id, "manual"));
  run(respond_agent_permission(services_, run_id, "q1", true, std::nullopt, std::nullopt));
  // The input here is present but holds JSON null, unlike the absent one above, and the reason is
  // empty. A denial must come out of this all the same.
  run(respond_agent_permission(services_, run_id, "q1", false, json(nullptr), ""));

  std::vector<json> lines;
  ASSERT_TRUE(eventually([&] {
    // Each poll reads the file from its beginning, so the lines of the previous attempt have to go
    // first. Six are expected: the prompt and the five commands.
    lines.clear();
    std::istringstream in(read_file(file("in.txt")));
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines.size() == 6;
  }));
  EXPECT_EQ(lines[0]["message"]["content"][0]["text"], "hello");
  EXPECT_EQ(lines[1]["request"]["subtype"], "interrupt");
  EXPECT_EQ(lines[2]["message"]["content"][0]["text"], "\x03x");
  EXPECT_EQ(lines[3]["request"], json({{"subtype", "set_permission_mode"}, {"mode", "manual"}}));
  EXPECT_EQ(lines[4]["response"]["response"], json({{"behavior", "allow"}, {"updatedInput", json::object()}}));
  EXPECT_EQ(lines[5]["response"]["response"]["behavior"], "deny");

  run(kill_agent_run(services_, run_id));
  // Gone at once; its closing exit comes after.
  EXPECT_EQ(run(list_agent_runs(services_)), "[]");
  ASSERT_TRUE(log_->wait_final_exit(run_id));
  // A requested stop closes the run without an error, although the program never printed a result.
  // Compare the "Process exited unexpectedly" of a program that stops by itself.
  EXPECT_THAT(briefs(log_->of_run(run_id)), ElementsAre("exit final"));
  EXPECT_TRUE(eventually([] { return runtime::live_child_count() == 0; }));

  // Once the run has left the list, the four commands that take a run id must fail alike with "Run
  // not found". Returning normally is reported as a failure.
  for (auto command : {0, 1, 2, 3}) {
    try {
      switch (command) {
        case 0: run(kill_agent_run(services_, run_id)); break;
        case 1: run(send_agent_message(services_, run_id, "hi")); break;
        case 2: run(set_agent_permission_mode(services_, run_id, "plan")); break;
        default: run(respond_agent_permission(services_, run_id, "q", true, std::nullopt, std::nullopt));
      }
      ADD_FAILURE() << "command " << command << " answered";
    } catch (const runtime::CommandError& error) {
      EXPECT_STREQ(error.what(), "Run not found");
    }
  }
}

TEST_F(AgentRunsTest, AStopWhileTheRunEndsNeverGivesASecondFinalExit) {
  // The error result makes the run end by itself at about the moment the kill arrives. Either side
  // may win a round, which is why it is repeated 20 times.
  std::ofstream(file("out.txt")) << kFailure << "\n";
  stand_in("cat '" + file("out.txt") + "'; sleep 300");
  for (int i = 0; i < 20; ++i) {
    const std::string id = "race-" + std::to_string(i);
    std::string run_id = run(start_agent_session(services_, params_in(work(), id)));
    try {
      run(kill_agent_run(services_, run_id));
    } catch (const runtime::CommandError&) {
      // The run had ended already.
    }
    ASSERT_TRUE(log_->wait_final_exit(run_id));
    // Leaves a wrong second exit time to arrive before the events are counted. The single event
    // expected is either "exit error final Stopped" or "exit final", depending on who won.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto events = log_->of_run(run_id);
    EXPECT_EQ(events.size(), 1u) << run_id;
  }
  EXPECT_TRUE(eventually([] { return runtime::live_child_count() == 0; }));
}

TEST_F(AgentRunsTest, StartFailuresRegisterNothingAndLeaveNoFile) {
  // The MCP server port answers and the bridge runs: each start writes a
  // configuration first, which a failure must take away again.
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port. The acceptor takes no connection, but a listening
  // socket is enough for a connect to succeed, so it must live as long as the test starts runs.
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  services_.mcp_server_port = acceptor.local_endpoint().port();
  token_ = "0c5a2e4e-1111-4222-8333-444455556666";
  stand_in("sleep 300");
  // This run stays alive through the cases below, so that its id is in use for the last of them
  // and its configuration folder is there to be counted.
  run(start_agent_session(services_, params_in(work(), "taken")));

  struct Case {
    StartAgentParams params;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"p", work(), "Codex", std::nullopt, std::nullopt, std::nullopt}, "Unknown agent type: Codex"},
      {{"p", work() + "/missing", "claude-code", std::nullopt, std::nullopt, std::nullopt},
       "Failed to spawn agent: No such file or directory (os error 2)"},
      {{"p", work(), "claude-code", std::nullopt, "bogus", std::nullopt}, "Invalid permission mode: bogus"},
      {{"p", work(), "claude-code", "../x", std::nullopt, std::nullopt}, "Invalid session_id: ../x"},
      {{"p", work(), "claude-code", std::nullopt, std::nullopt, "taken"}, "Run id already in use: taken"},
  };
  for (const auto& c : cases) {
    try {
      run(start_agent_session(services_, c.params));
      ADD_FAILURE() << c.error;
    } catch (const runtime::CommandError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
  }
  // Only the running run's own configuration is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(services_.data_dir / "agent-runs"), fs::directory_iterator()), 1);
  EXPECT_EQ(run(list_agent_runs(services_)).find("taken") != std::string::npos, true);
  run(kill_agent_run(services_, "taken"));
  ASSERT_TRUE(log_->wait_final_exit("taken"));
  EXPECT_TRUE(eventually([&] { return fs::is_empty(services_.data_dir / "agent-runs"); }));
}

TEST_F(AgentRunsTest, McpConfigurationOnlyWhileTheBridgeRunsAndGoneAfterTheRun) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  const int port = acceptor.local_endpoint().port();
  // Writes the arguments one per line so that the test can search them. The exec replaces the
  // shell, leaving the sleep as the run's own process.
  stand_in("printf '%s\\n' \"$@\" > '" + file("args.txt") + "'; exec sleep 300");

  struct Case {
    int port;
    std::optional<std::string> token;
    bool written;
  };
  const std::string token = "0c5a2e4e-1111-4222-8333-444455556666";
  // A configuration needs both halves: a port that answers but no token, and a token with port 1,
  // where nothing listens, each start the agent without the flag. Only the third case has both.
  for (const Case& c : {Case{port, std::nullopt, false}, Case{1, token, false}, Case{port, token, true}}) {
    services_.mcp_server_port = c.port;
    token_ = c.token;
    // Without this the wait below could be satisfied by the arguments of the previous round.
    fs::remove(file("args.txt"));
    std::string run_id = run(start_agent_session(services_, params_in(work())));
    EXPECT_EQ(run_id.size(), 36u);
    // The shell creates the file before printf fills it, so existence alone would let the test
    // read it empty.
    ASSERT_TRUE(eventually([&] { return fs::exists(file("args.txt")) && !read_file(file("args.txt")).empty(); }));
    std::string args = read_file(file("args.txt"));
    auto flag = args.find("--mcp-config\n");
    EXPECT_EQ(flag != std::string::npos, c.written) << args;
    if (flag != std::string::npos) {
      // "--mcp-config" with its LF is 13 characters. The path therefore begins at flag + 13 and
      // runs to the next LF, whose position less flag and 13 is the length.
      std::string path = args.substr(flag + 13, args.find('\n', flag + 13) - flag - 13);
      EXPECT_EQ(read_file(path), mcp_config_text(token, port));
      EXPECT_EQ(read_file(path),
                "{\n  \"mcpServers\": {\n    \"quillmap-mcp\": {\n      \"headers\": {\n        \"Authorization\": "
                "\"Bearer " + token + "\"\n      },\n      \"type\": \"http\",\n      \"url\": \"http://127.0.0.1:" +
                    std::to_string(port) + "/mcp\"\n    }\n  }\n}");
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      // The file carries the bearer token, so it is readable and writable by its owner alone, and
      // its folder is closed to others as well. The mask drops the file type bits from st_mode.
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u);
      EXPECT_EQ(fs::path(path).parent_path().parent_path(), services_.data_dir / "agent-runs");
    }
    run(kill_agent_run(services_, run_id));
    ASSERT_TRUE(log_->wait_final_exit(run_id));
    EXPECT_TRUE(eventually([&] {
      // The folder need not exist in the rounds that write no configuration, and fs::is_empty
      // throws for a missing path, so existence is tested first.
      return !fs::exists(services_.data_dir / "agent-runs") || fs::is_empty(services_.data_dir / "agent-runs");
    }));
  }
}

TEST_F(AgentRunsTest, ConfigurationsGoWithTheirRunsAndAtTheApplicationsExit) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  services_.mcp_server_port = acceptor.local_endpoint().port();
  token_ = "0c5a2e4e-1111-4222-8333-444455556666";
  const fs::path configs = services_.data_dir / "agent-runs";

  // An agent that ends on its own (as when it crashes) takes its file and folder along.
  stand_in("exit 3");
  std::string ended = run(start_agent_session(services_, params_in(work(), "ended")));
  ASSERT_TRUE(log_->wait_final_exit(ended));
  EXPECT_TRUE(eventually([&] { return fs::is_empty(configs); }));

  stand_in("exec sleep 300");
  for (const char* id : {"a", "b"}) run(start_agent_session(services_, params_in(work(), id)));
  EXPECT_EQ(std::distance(fs::directory_iterator(configs), fs::directory_iterator()), 2);

  // What the exit does, in its order.
  services_.state->events.close();
  runtime::kill_all_children();
  // The children are killed before their configurations are removed. The checks after this do not
  // poll, so both calls must have finished their work by the time they return.
  remove_all_agent_mcp_configs();
  EXPECT_TRUE(fs::is_empty(configs));
  EXPECT_EQ(runtime::live_child_count(), 0u);
}

// A process that holds `folder` the way a running instance holds its
// configuration folders, until it is killed.
pid_t hold_folder(const fs::path& folder) {
  // The child reports through this pipe that it has the lock; without that the caller could go on
  // before the folder is held.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The lock belongs to the open descriptor and goes when the process ends, which is why the
    // child then pauses forever. On failure it leaves through _exit, without running the test
    // program's exit handlers, and writes nothing.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char byte;
  ::close(ready[1]);
  // The parent has closed its own write end, so a child that exits early gives end of file here,
  // not an endless wait. The read returns 1 if the lock is held; a failed fork also ends up as -1.
  const bool held = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return held ? pid : -1;
}

TEST_F(AgentRunsTest, AtStartOnlyTheFoldersOfEndedProcessesGo) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  services_.mcp_server_port = acceptor.local_endpoint().port();
  token_ = "0c5a2e4e-1111-4222-8333-444455556666";
  const fs::path configs = services_.data_dir / "agent-runs";
  stand_in("exec sleep 300");
  run(start_agent_session(services_, params_in(work(), "live")));
  ASSERT_EQ(std::distance(fs::directory_iterator(configs), fs::directory_iterator()), 1);
  // The count was just checked to be 1, so the first entry is the live run's folder.
  const fs::path ours = fs::directory_iterator(configs)->path();

  const fs::path crashed = configs / "1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed";
  const fs::path other_instance = configs / "6ec0bd7f-11c0-43da-975e-2a8ad9ebae0b";
  // The two folders get the same content. What tells them apart is the lock taken on the second,
  // so the cleanup has to judge by that and not by name or files.
  for (const fs::path& folder : {crashed, other_instance}) {
    fs::create_directories(folder);
    std::ofstream(folder / "mcp.json") << "{}";
  }
  const pid_t holder = hold_folder(other_instance);
  // Must stop the test on failure: the kill below would get -1, which signals every process the
  // user is allowed to signal.
  ASSERT_GT(holder, 0);

  remove_leftover_agent_mcp_configs(services_.data_dir);
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_TRUE(fs::exists(ours / "mcp.json"));
  EXPECT_TRUE(fs::exists(other_instance / "mcp.json"));

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // The holder has been reaped by now, so its lock is certainly released and its folder counts as
  // left over, while the live run's folder must survive a second pass too.
  remove_leftover_agent_mcp_configs(services_.data_dir);
  EXPECT_FALSE(fs::exists(other_instance));
  EXPECT_TRUE(fs::exists(ours / "mcp.json"));

  run(kill_agent_run(services_, "live"));
  ASSERT_TRUE(log_->wait_final_exit("live"));
  EXPECT_TRUE(eventually([&] { return fs::is_empty(configs); }));
}

}  // namespace
}  // namespace quillmap::agent

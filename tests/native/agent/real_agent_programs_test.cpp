// The drivers against the real Claude Code and Codex programs, offline: the
// programs come from tests/agents (npm ci --prefix tests/agents) and run with
// HOME and CODEX_HOME in a folder of their own. Skipped when not installed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <tuple>

#include "agent/claude_code_driver.hpp"
#include "agent/codex_driver.hpp"
#include "agent/session_id.hpp"

extern char** environ;

namespace quillmap::agent {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr auto kDeadline = std::chrono::seconds(20);

fs::path program_dir() { return fs::path(QUILLMAP_SOURCE_DIR) / "tests/agents/node_modules/.bin"; }

// A folder of its own under the build folder (the Codex program declines to
// put its helpers below the system's temporary folder), removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::path(QUILLMAP_BINARY_DIR) / "agent-programs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::create_directories(path_ / "home");
    fs::create_directories(path_ / "work");
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path home() const { return path_ / "home"; }
  fs::path work() const { return path_ / "work"; }

 private:
  fs::path path_;
};

// An agent program started directly from a driver's command, with piped
// standard input and output, in a process group of its own that is killed
// at the end.
class AgentProgram {
 public:
  AgentProgram(const ProcessCommand& command, const fs::path& working_folder, const fs::path& home) {
    std::vector<std::string> argv_text = {(program_dir() / command.program).string()};
    argv_text.insert(argv_text.end(), command.args.begin(), command.args.end());

    std::map<std::string, std::string> env_map;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      auto equals = text.find('=');
      if (equals != std::string_view::npos) {
        env_map[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
      }
    }
    // The Codex launcher is a Node.js script; prefer the project's own Node.js.
    fs::path node = fs::path(QUILLMAP_SOURCE_DIR) / ".tools/node/bin";
    if (fs::exists(node)) env_map["PATH"] = node.string() + ":" + env_map["PATH"];
    env_map["HOME"] = home.string();
    env_map["CODEX_HOME"] = (home / ".codex").string();
    env_map.erase("XDG_CONFIG_HOME");
    env_map.erase("ANTHROPIC_API_KEY");
    env_map.erase("OPENAI_API_KEY");
    for (const auto& [key, value] : command.env) env_map[key] = value;
    fs::create_directories(home / ".codex");
    std::vector<std::string> env_text;
    for (const auto& [key, value] : env_map) env_text.push_back(key + "=" + value);

    auto pointers = [](std::vector<std::string>& texts) {
      std::vector<char*> out;
      for (auto& text : texts) out.push_back(text.data());
      out.push_back(nullptr);
      return out;
    };
    auto argv = pointers(argv_text);
    auto envp = pointers(env_text);

    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int failed = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in_pipe[0]);
    close(out_pipe[1]);
    stdin_ = in_pipe[1];
    stdout_ = out_pipe[0];
    if (failed != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(failed));
  }

  ~AgentProgram() {
    close(stdin_);
    close(stdout_);
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  void write_line(const std::string& line) {
    std::string data = line + "\n";
    ASSERT_EQ(write(stdin_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }

  // The next output line, or none once the deadline has passed or the output
  // ended.
  std::optional<std::string> read_line(Clock::time_point deadline) {
    while (true) {
      auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{stdout_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[8192];
      ssize_t got = read(stdout_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
};

// A loopback listener standing in for our MCP server: it takes one HTTP
// request, keeps its header lines and answers 401.
class FakeMcpServer {
 public:
  FakeMcpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("listen failed");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeMcpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }
  bool wait_for_request(Clock::time_point deadline) {
    while (!done_ && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done_;
  }
  // The header lines of the request, names in lower case.
  std::set<std::string> headers() const {
    std::set<std::string> out;
    std::string_view rest(request_);
    while (!rest.empty()) {
      auto end = rest.find("\r\n");
      std::string line(rest.substr(0, end));
      if (line.empty()) break;
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::transform(line.begin(), line.begin() + colon, line.begin(), ::tolower);
      }
      out.insert(line);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 2);
    }
    return out;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char chunk[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{client, POLLIN, 0};
        if (poll(&readable, 1, 2000) <= 0) break;
        ssize_t got = read(client, chunk, sizeof chunk);
        if (got <= 0) break;
        request.append(chunk, static_cast<std::size_t>(got));
      }
      const char answer[] = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      [[maybe_unused]] auto sent = write(client, answer, sizeof answer - 1);
      close(client);
      if (!done_ && !request.empty()) {
        request_ = request;
        done_ = true;
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::string request_;
};

fs::path write_mcp_config(const fs::path& folder, const std::string& url, const std::string& token) {
  json config = {{"mcpServers",
                  {{"quillmap-mcp",
                    {{"headers", {{"Authorization", "Bearer " + token}}}, {"type", "http"}, {"url", url}}}}}};
  fs::path path = folder / "mcp.json";
  std::ofstream(path) << config.dump(2);
  return path;
}

bool installed(const char* program) { return fs::exists(program_dir() / program); }

// ---------------------------------------------------------------- Claude --

TEST(RealClaudeCode, StartsReportsItsSessionAndAcceptsModeAndInterruptLines) {
  if (!installed("claude")) GTEST_SKIP() << "claude is not installed; run scripts/bootstrap";
  ScratchFolder scratch;
  FakeMcpServer mcp;
  ClaudeCodeDriver driver;
  CommandResult built = driver.build_command(
      {.prompt = "hello",
       .mcp_config_path = write_mcp_config(scratch.path(), mcp.url(), "tok"),
       .permission_mode = "plan"});
  ASSERT_TRUE(built.command) << built.error.value_or("");
  AgentProgram claude(*built.command, scratch.work(), scratch.home());
  const auto deadline = Clock::now() + kDeadline;

  claude.write_line(*driver.user_message("hello", std::nullopt));
  std::optional<std::string> session;
  while (!session) {
    auto line = claude.read_line(deadline);
    ASSERT_TRUE(line) << "no system/init line";
    for (const auto& event : driver.parse_output_line(*line).events) {
      if (auto* ready = std::get_if<SessionReadyEvent>(&event)) session = ready->session_id;
    }
  }
  EXPECT_EQ(validate_session_id(*session), std::nullopt) << *session;

  // Each control request is answered with "success" under its request id.
  std::map<std::string, std::string> answers;
  for (auto line : {*driver.set_permission_mode("acceptEdits"), *driver.interrupt_message()}) {
    answers[json::parse(line)["request_id"].get<std::string>()];
    claude.write_line(line);
  }
  std::size_t answered = 0;
  while (answered < answers.size()) {
    auto line = claude.read_line(deadline);
    ASSERT_TRUE(line) << "control requests unanswered";
    auto value = json::parse(*line, nullptr, false);
    if (value.value("type", "") != "control_response") continue;
    const json& response = value["response"];
    auto found = answers.find(response.value("request_id", ""));
    if (found == answers.end()) continue;
    found->second = response.value("subtype", "");
    ++answered;
    EXPECT_THAT(driver.parse_output_line(*line).events, ::testing::IsEmpty());
  }
  for (const auto& [id, subtype] : answers) EXPECT_EQ(subtype, "success") << id;
}

// ----------------------------------------------------------------- Codex --

TEST(RealCodex, HandshakeThreadStartModeSwitchesAndThreadListAnswer) {
  if (!installed("codex")) GTEST_SKIP() << "codex is not installed; run scripts/bootstrap";
  ScratchFolder scratch;
  FakeMcpServer mcp;
  const std::string token = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633c";
  auto driver = new_codex_driver();
  CommandResult built =
      driver->build_command({.mcp_config_path = write_mcp_config(scratch.path(), mcp.url(), token)});
  ASSERT_TRUE(built.command);
  for (const auto& arg : built.command->args) EXPECT_EQ(arg.find(token), std::string::npos);
  AgentProgram codex(*built.command, scratch.work(), scratch.home());
  const auto deadline = Clock::now() + kDeadline;

  // Hands every output line to the driver and writes its answers back, as
  // the Codex process's monitor does, until `done` holds.
  std::vector<AgentEvent> events;
  auto pump_until = [&](auto done) {
    while (!done()) {
      auto line = codex.read_line(deadline);
      if (!line) return false;
      DriverOutput out = driver->parse_output_line(*line);
      for (const auto& reply : out.outgoing_lines) {
        // The first turn would need the network; it is not sent here.
        if (reply.find("\"turn/start\"") == std::string::npos) codex.write_line(reply);
      }
      events.insert(events.end(), out.events.begin(), out.events.end());
    }
    return true;
  };

  codex.write_line(driver->codex_initialize_request());
  ASSERT_TRUE(pump_until([&] { return driver->handshake_state() == CodexDriver::Handshake::Ready; }))
      << "no answer to initialize";

  auto thread_line = driver->codex_thread_request("run-1", scratch.work().string(), std::nullopt,
                                                  "plan", "draw a graph");
  ASSERT_TRUE(thread_line);
  codex.write_line(*thread_line);
  ASSERT_TRUE(pump_until([&] { return driver->thread_id().has_value(); })) << "no answer to thread/start";
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(std::get<SessionReadyEvent>(events.front()).session_id, *driver->thread_id());

  // Every mode switch on the started thread is answered with an empty result
  // and applied; each mode here differs from the one before.
  const std::vector<std::tuple<std::string, std::string, std::string>> modes = {
      {"manual", "untrusted", "readOnly"},
      {"acceptEdits", "untrusted", "workspaceWrite"},
      {"auto", "on-request", "workspaceWrite"},
      {"plan", "on-request", "readOnly"},
  };
  for (const auto& [mode, approval, sandbox] : modes) {
    auto update = driver->set_permission_mode(mode);
    ASSERT_TRUE(update) << mode;
    codex.write_line(*update);
    std::optional<json> answer;
    std::optional<json> applied;
    while (!answer || !applied) {
      auto text = codex.read_line(deadline);
      ASSERT_TRUE(text) << mode << ": no answer or no settings notification";
      json value = json::parse(*text);
      if (value.contains("id") && value["id"] == "settings-update") answer = value;
      if (value.value("method", "") == "thread/settings/updated") applied = value["params"]["threadSettings"];
      EXPECT_THAT(driver->parse_output_line(*text).events, ::testing::IsEmpty()) << *text;
    }
    EXPECT_EQ((*answer)["result"], json::object()) << answer->dump();
    EXPECT_EQ((*applied)["approvalPolicy"], approval) << mode;
    EXPECT_EQ((*applied)["sandboxPolicy"]["type"], sandbox) << mode;
  }

  PendingRequest list = driver->register_pending_request();
  codex.write_line(protocol_line({{"id", list.id},
                                  {"method", "thread/list"},
                                  {"params",
                                   {{"cwd", scratch.work().string()},
                                    {"sortKey", "updated_at"},
                                    {"sourceKinds", {"cli", "vscode", "appServer"}}}}}));
  ASSERT_TRUE(pump_until([&] {
    return list.reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  })) << "no answer to thread/list";
  json result = list.reply.get();
  ASSERT_TRUE(result.is_object()) << result.dump();
  EXPECT_TRUE(result["data"].is_array()) << result.dump();

  // The MCP server was reached with the token from the child's environment.
  ASSERT_TRUE(mcp.wait_for_request(deadline)) << "the MCP server was never contacted";
  EXPECT_THAT(mcp.headers(), ::testing::Contains("authorization: Bearer " + token));
}

}  // namespace
}  // namespace quillmap::agent

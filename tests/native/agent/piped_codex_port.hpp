#pragma once

// A CodexRequestPort on a program started here: the program's output lines
// go through a real CodexDriver (which answers the reply slots), and its end
// releases the driver as the agent runs do when their Codex process ends.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agent/codex_driver.hpp"
#include "agent/codex_request_port.hpp"

extern char** environ;

namespace quillmap::agent::testing {

class PipedCodexPort final : public CodexRequestPort {
 public:
  // Starts `argv` (argv[0] a path) with `env` added to this process's environment.
  PipedCodexPort(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {}) {
    signal(SIGPIPE, SIG_IGN);
    std::map<std::string, std::string> env_map;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text(*entry);
      auto equals = text.find('=');
      if (equals != std::string::npos) env_map[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : env) env_map[key] = value;
    std::vector<std::string> env_text;
    for (const auto& [key, value] : env_map) env_text.push_back(key + "=" + value);
    auto pointers = [](std::vector<std::string>& texts) {
      std::vector<char*> out;
      for (auto& text : texts) out.push_back(text.data());
      out.push_back(nullptr);
      return out;
    };
    auto args = pointers(argv);
    auto envp = pointers(env_text);
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int failed = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in_pipe[0]);
    close(out_pipe[1]);
    stdin_ = in_pipe[1];
    stdout_ = out_pipe[0];
    if (failed != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(failed));
    reader_ = std::thread([this] { read_output(); });
  }

  ~PipedCodexPort() override {
    close(stdin_);
    kill(-pid_, SIGKILL);
    reader_.join();
    close(stdout_);
    waitpid(pid_, nullptr, 0);
  }

  // Sends "initialize" and waits until the driver has seen its answer.
  bool handshake(std::chrono::seconds limit) {
    {
      std::lock_guard lock(mutex_);
      write_line(driver_->codex_initialize_request());
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        if (driver_ && driver_->handshake_state() == CodexDriver::Handshake::Ready) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  boost::asio::awaitable<Outcome<PendingReplyReceiver>> send_request(LineBuilder make_line) override {
    using Result = Outcome<PendingReplyReceiver>;
    std::string line;
    PendingReplyReceiver reply;
    {
      std::lock_guard lock(mutex_);
      if (!driver_) co_return Result::failure("Codex process not available");
      auto pending = driver_->register_pending_request();
      line = make_line(pending.id);
      reply = std::move(pending.reply);
    }
    if (!write_line(line)) co_return Result::failure("channel closed");
    co_return std::move(reply);
  }

 private:
  bool write_line(const std::string& line) {
    std::string data = line + "\n";
    return write(stdin_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  }

  void read_output() {
    std::string buffer;
    char chunk[4096];
    while (true) {
      ssize_t got = read(stdout_, chunk, sizeof chunk);
      if (got <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(got));
      for (auto feed = buffer.find('\n'); feed != std::string::npos; feed = buffer.find('\n')) {
        std::string line = buffer.substr(0, feed);
        buffer.erase(0, feed + 1);
        std::lock_guard lock(mutex_);
        if (!driver_) continue;
        for (const auto& reply : driver_->parse_output_line(line).outgoing_lines) write_line(reply);
      }
    }
    std::lock_guard lock(mutex_);
    driver_.reset();  // the end of the process drops every waiting reply slot
  }

  std::mutex mutex_;
  std::unique_ptr<CodexDriver> driver_ = new_codex_driver();
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::thread reader_;
};

}  // namespace quillmap::agent::testing

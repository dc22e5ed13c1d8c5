#pragma once

// Agent runs against stand-in agent programs: a test writes the program
// "claude" (a shell script) into a folder put first on PATH, and runs the
// agent commands on the program's runtime with a recording event outlet.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/agent_services.hpp"
#include "shell/shell_fixture.hpp"
#include "support/run_async.hpp"

namespace quillmap::agent {

// The "agent-event" payloads sent, in order; waitable.
class EventLog {
 public:
  void add(const nlohmann::json& payload) {
    {
      std::lock_guard lock(m_);
      events_.push_back(payload);
      const auto& event = payload["event"];
      if (event["kind"] == "exit" && event["is_final"] == true) finished_.insert(payload["run_id"]);
    }
    cv_.notify_all();
  }
  // Waits until `done` holds for the events so far (at most 30 s).
  bool wait_for(const std::function<bool(const std::vector<nlohmann::json>&)>& done) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return done(events_); });
  }
  std::vector<nlohmann::json> of_run(const std::string& run_id) {
    std::lock_guard lock(m_);
    std::vector<nlohmann::json> out;
    for (const auto& e : events_) {
      if (e["run_id"] == run_id) out.push_back(e["event"]);
    }
    return out;
  }
  bool has_final_exit(const std::string& run_id) {
    for (const auto& e : of_run(run_id)) {
      if (e["kind"] == "exit" && e["is_final"] == true) return true;
    }
    return false;
  }
  // The first event of `kind` of the run, waiting for it.
  std::optional<nlohmann::json> wait_event(const std::string& run_id, const std::string& kind) {
    std::optional<nlohmann::json> found;
    wait_for([&](const std::vector<nlohmann::json>& all) {
      for (const auto& e : all) {
        if (e["run_id"] == run_id && e["event"]["kind"] == kind) {
          found = e["event"];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  bool wait_final_exit(const std::string& run_id) {
    return wait_for([&](const std::vector<nlohmann::json>&) { return finished_.contains(run_id); });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<nlohmann::json> events_;
  std::set<std::string> finished_;  // runs with a final exit
};

// Polls `condition` until it holds (at most 10 s).
inline bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 400; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return condition();
}

inline boost::asio::awaitable<std::optional<std::string>> token_now(std::optional<std::string> token) {
  co_return token;
}

class AgentRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path / "bin");
    std::filesystem::create_directories(work());
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir_.path / "bin").string() + ":" + old_path_).c_str(), 1);
    services_.state = std::make_shared<AgentManagerState>();
    services_.state->events.open([log = log_](const nlohmann::json& payload) { log->add(payload); });
    services_.bridge_token = [this] { return token_now(token_); };
    services_.mcp_server_port = 1;  // nothing listens there
    services_.data_dir = dir_.path / "data";
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // Writes the stand-in agent program `name`: a shell script with `body`.
  void stand_in(const std::string& body, const std::string& name = "claude") {
    auto path = dir_.path / "bin" / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // A file of the test folder that a stand-in reads or writes.
  std::string file(const std::string& name) const { return (dir_.path / name).string(); }
  std::string work() const { return (dir_.path / "work").string(); }

  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return quillmap::testing::run_async(std::move(task));
  }

  quillmap::testing::TempDir dir_;
  std::string old_path_;
  std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
  std::optional<std::string> token_;
  AgentServices services_;
};

}  // namespace quillmap::agent

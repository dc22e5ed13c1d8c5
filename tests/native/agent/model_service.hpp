#pragma once

// The loopback stand-in of the agents' model services
// (tests/agents/model-service.mjs), run with the project's Node.js for the
// length of a test, and the environment under which the real `claude` and
// `codex` programs use it, offline, in a home folder of their own.

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "runtime/child_process.hpp"

namespace quillmap::agent {

inline std::filesystem::path agent_programs_dir() {
  return std::filesystem::path(QUILLMAP_SOURCE_DIR) / "tests/agents/node_modules/.bin";
}
inline bool agent_program_installed(const char* name) {
  return std::filesystem::exists(agent_programs_dir() / name);
}

class ModelService {
 public:
  explicit ModelService(std::map<std::string, std::string> env) {
    std::filesystem::path node = std::filesystem::path(QUILLMAP_SOURCE_DIR) / ".tools/node/bin/node";
    runtime::SpawnOptions options{std::filesystem::exists(node) ? node.string() : "node",
                                  {(std::filesystem::path(QUILLMAP_SOURCE_DIR) / "tests/agents/model-service.mjs").string()},
                                  std::move(env), std::nullopt};
    child_.emplace(runtime::ChildProcess::spawn(options));
    input_ = child_->take_stdin();
    output_ = child_->take_stdout();
    std::string text;
    while (text.find('\n') == std::string::npos) {
      pollfd ready{output_.get(), POLLIN, 0};
      char chunk[64];
      ssize_t got = 0;
      if (::poll(&ready, 1, 20000) <= 0 || (got = ::read(output_.get(), chunk, sizeof chunk)) <= 0) {
        throw std::runtime_error("the model service did not start");
      }
      text.append(chunk, static_cast<std::size_t>(got));
    }
    port_ = std::stoi(text.substr(text.find(' ') + 1));
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::optional<runtime::ChildProcess> child_;
  runtime::UniqueFd input_;
  runtime::UniqueFd output_;
  int port_ = 0;
};

// Sets environment variables for the life of the object.
class EnvOverride {
 public:
  explicit EnvOverride(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ~EnvOverride() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// PATH with the pinned agent programs and the project's Node.js first.
inline std::string agent_programs_path() {
  std::string path = agent_programs_dir().string() + ":" +
                     (std::filesystem::path(QUILLMAP_SOURCE_DIR) / ".tools/node/bin").string();
  if (const char* old = std::getenv("PATH")) path += std::string(":") + old;
  return path;
}

}  // namespace quillmap::agent

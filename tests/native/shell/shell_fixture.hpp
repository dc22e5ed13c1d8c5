#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "shell/opened_files.hpp"

namespace quillmap::testing {

// A temporary folder, removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmap-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name, const std::string& content = "") const {
    std::ofstream(path / name, std::ios::binary) << content;
    return (path / name).string();
  }
};

// Records the run events the application dispatches.
class EventRecorder : public host::Plugin {
 public:
  std::string_view name() const override { return "recorder"; }
  void on_run_event(host::App&, const host::RunEvent& event) override { events.push_back(event); }
  std::vector<host::RunEvent> events;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// An application as the program builds it (identifier, OpenedFiles, a
// recorder), without a display and without running its event loop.
inline std::unique_ptr<host::App> build_shell_app(std::vector<std::string> args = {"quillmap"},
                                                  EventRecorder** recorder = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  host::Builder builder(static_cast<int>(argv.size()), argv.data());
  builder.manage(std::make_shared<shell::OpenedFiles>());
  auto plugin = std::make_unique<EventRecorder>();
  if (recorder) *recorder = plugin.get();
  builder.plugin(std::move(plugin));
  host::Context context;
  context.identifier = "com.orvendel.quillmap";
  return builder.build(std::move(context));
}

}  // namespace quillmap::testing

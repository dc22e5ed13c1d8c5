#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/app_context.hpp"
#include "config/capabilities.hpp"
#include "config/page_names.hpp"
#include "host/app.hpp"
#include "host/app_harness.hpp"
#include "host/plugins/fs.hpp"

namespace quillmap::testing {

// A temporary home and XDG folders, and an application with the file-system
// plugin and the program's own grants, for one test.
class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillmap-plugins-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* dir : {"home", "config", "data", "cache", "outside"}) {
      std::filesystem::create_directories(root_ + "/" + dir);
    }
    for (const auto& [variable, dir] : std::map<std::string, std::string>{
             {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}}) {
      const char* old = std::getenv(variable.c_str());
      saved_[variable] = old ? std::optional<std::string>(old) : std::nullopt;
      setenv(variable.c_str(), (root_ + "/" + dir).c_str(), 1);
    }
  }

  void TearDown() override {
    app_.reset();
    for (const auto& [variable, value] : saved_) {
      if (value) {
        setenv(variable.c_str(), value->c_str(), 1);
      } else {
        unsetenv(variable.c_str());
      }
    }
    std::filesystem::remove_all(root_);
  }

  // Builds the application with `plugin` after the file-system plugin.
  host::App& app(std::unique_ptr<host::Plugin> plugin = nullptr) {
    char arg0[] = "quillmap";
    char* argv[] = {arg0, nullptr};
    host::Builder builder(1, argv);
    auto patterns = config::fs_scope_patterns();
    auto files = std::make_unique<host::FsPlugin>(patterns.allow, patterns.deny);
    fs_ = files.get();
    builder.plugin(std::move(files));
    if (plugin) builder.plugin(std::move(plugin));
    host::Context context;
    context.product_name = config::kProductName;
    context.version = config::kVersion;
    context.identifier = config::kIdentifier;
    context.page = config::page_names();
    context.authorize = config::authorize_command;
    app_ = builder.build(std::move(context));
    return *app_;
  }

  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  void write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << bytes;
  }

  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The call's value, or "error: " and its text.
  std::string outcome(const std::string& command, const nlohmann::json& args) {
    Answer answer = call(*app_, command, args);
    return answer.ok ? answer.body : "error: " + answer.body;
  }

  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::unique_ptr<host::App> app_;
  host::FsPlugin* fs_ = nullptr;  // the application's, once built
};

}  // namespace quillmap::testing

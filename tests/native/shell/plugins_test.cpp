#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "config/capabilities.hpp"
#include "shell/plugins.hpp"

namespace quillmap {
namespace {

// Plugins the grants name that the program does not build: their commands
// are granted but answered "Command {} not found".
const std::set<std::string> kGrantedButNotBuilt = {"image", "menu", "resources", "tray", "webview"};

TEST(ProgramPlugins, EveryGrantedCommandIsAnsweredByAPluginOrListedAsNotBuilt) {
  std::map<std::string, std::set<std::string>> built;
  for (const auto& plugin : shell::program_plugins()) {
    auto& names = built[std::string(plugin->name())];
    for (std::string_view command : plugin->commands()) names.emplace(command);
  }
  for (const std::string& plugin : kGrantedButNotBuilt) EXPECT_FALSE(built.contains(plugin)) << plugin;

  std::set<std::string> unanswered;
  for (std::string_view key : config::granted_commands()) {
    const std::string plugin(key.substr(7, key.find('|') - 7));
    const std::string command(key.substr(key.find('|') + 1));
    auto it = built.find(plugin);
    if (it == built.end() ? !kGrantedButNotBuilt.contains(plugin) : !it->second.contains(command)) {
      unanswered.insert(std::string(key));
    }
  }
  EXPECT_EQ(unanswered, std::set<std::string>{});
}

}  // namespace
}  // namespace quillmap

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "config/capabilities.hpp"

namespace quillmap::config {
namespace {

std::string check(std::string_view key, std::string_view label = "main", bool local = true) {
  auto refusal = authorize_command({key, label, local});
  return refusal ? *refusal : "allowed";
}

TEST(Grants, AllowOnlyGrantedCommandsOfTheMainWindowsLocalPage) {
  struct Case {
    std::string key, label;
    bool local;
    std::string expected;
  };
  const Case cases[] = {
      {"plugin:window|toggle_maximize", "main", true, "allowed"},
      {"plugin:window|maximize", "main", true, "Command plugin:window|maximize not allowed by ACL"},
      {"plugin:shell|open", "main", true, "allowed"},
      {"plugin:opener|open_url", "main", true, "Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:opener|reveal_item_in_dir", "main", true, "allowed"},
      {"plugin:fs|read_text_file", "main", true, "allowed"},
      {"plugin:fs|copy_file", "main", true, "Command plugin:fs|copy_file not allowed by ACL"},
      {"plugin:process|exit", "main", true, "Command plugin:process|exit not allowed by ACL"},
      {"plugin:os|hostname", "main", true, "Command plugin:os|hostname not allowed by ACL"},
      {"plugin:updater|check", "main", true, "allowed"},
      {"plugin:window-state|save_window_state", "main", true, "allowed"},
      // The key is matched exactly, as sent.
      {"plugin:fs|Read_text_file", "main", true, "Command plugin:fs|Read_text_file not allowed by ACL"},
      {"plugin:fs|read_text_file ", "main", true, "Command plugin:fs|read_text_file  not allowed by ACL"},
      // Another window, or a page that is not ours.
      {"plugin:fs|read_text_file", "other", true, "Command plugin:fs|read_text_file not allowed by ACL"},
      {"plugin:fs|read_text_file", "main2", true, "Command plugin:fs|read_text_file not allowed by ACL"},
      {"plugin:fs|read_text_file", "main", false, "Command plugin:fs|read_text_file not allowed by ACL"},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.key, c.label, c.local), c.expected) << c.key << " " << c.label;
}

TEST(Grants, List136CommandsOf17Plugins) {
  auto granted = granted_commands();
  EXPECT_EQ(granted.size(), 136u);
  EXPECT_TRUE(std::is_sorted(granted.begin(), granted.end()));
  std::map<std::string, int> per_plugin;
  for (std::string_view key : granted) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    per_plugin[std::string(key.substr(7, key.find('|') - 7))]++;
  }
  const std::map<std::string, int> expected = {
      {"app", 8},   {"dialog", 3},   {"event", 4},  {"fs", 16},       {"image", 5},   {"menu", 22},
      {"opener", 1}, {"os", 7},      {"path", 8},   {"process", 1},   {"resources", 1}, {"shell", 1},
      {"tray", 12}, {"updater", 4},  {"webview", 5}, {"window", 35},  {"window-state", 3},
  };
  EXPECT_EQ(per_plugin, expected);
}

}  // namespace
}  // namespace quillmap::config

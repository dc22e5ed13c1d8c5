#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/app_harness.hpp"
#include "host/plugins/window_state.hpp"
#include "shell/shell_fixture.hpp"

namespace quillmap {
namespace {

TEST(WindowStateTest, FileFormRoundTripsAndSkipsDamage) {
  host::WindowStates states;
  states["main"] = {1280, 800, 40, 30, true, true, true, false, false};
  states["other"] = {640, 480, 0, 0, false, false, false, true, true};
  auto json = host::window_states_to_json(states);
  EXPECT_EQ(json.dump(),
            R"({"main":{"width":1280,"height":800,"x":40,"y":30,"maximized":true,"visible":true,"decorated":false,)"
            R"("fullscreen":false},"other":{"width":640,"height":480,"maximized":false,"visible":false,"decorated":true,)"
            R"("fullscreen":true}})");
  EXPECT_EQ(host::window_states_from_json(nlohmann::json::parse(json.dump())), states);

  auto damaged = host::window_states_from_json(
      nlohmann::json::parse(R"({"main":{"width":"wide","x":5,"maximized":1},"bad":3})"));
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged["main"], host::WindowState{});
  EXPECT_TRUE(host::window_states_from_json(nlohmann::json::parse("[1]")).empty());
}

TEST(WindowStateTest, StateIsKeptInTheConfigurationFolder) {
  testing::TempDir home;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", home.path.c_str());
  const std::string saved =
      R"({"main":{"width":900,"height":700,"x":10,"y":20,"maximized":false,"visible":true,"decorated":false,"fullscreen":false}})";
  std::filesystem::create_directories(home.path / "com.orvendel.quillmap");
  std::ofstream(home.path / "com.orvendel.quillmap/.window-state.json") << saved;

  char arg0[] = "quillmap";
  char* argv[] = {arg0, nullptr};
  host::Builder builder(1, argv);
  builder.plugin(std::make_unique<host::WindowStatePlugin>());
  host::Context context;
  context.identifier = "com.orvendel.quillmap";
  auto app = builder.build(std::move(context));
  auto* plugin = app->plugin<host::WindowStatePlugin>();
  EXPECT_EQ(plugin->file_path(), (home.path / "com.orvendel.quillmap/.window-state.json").string());

  EXPECT_EQ(testing::call(*app, "plugin:window-state|filename", nlohmann::json::object()).value(),
            ".window-state.json");
  EXPECT_EQ(testing::call(*app, "plugin:window-state|restore_state", nlohmann::json{{"label", "x"}, {"flags", 63}}).body,
            "window not found: x");
  EXPECT_EQ(testing::call(*app, "plugin:window-state|save_window_state", nlohmann::json::object()).body,
            "invalid args `flags` for command `save_window_state`: command save_window_state missing required key flags");

  // Saving keeps what it read for windows that are not open.
  std::filesystem::remove(plugin->file_path());
  app->dispatch_run_event({host::RunEventKind::Exit, {}});
  std::ifstream in(plugin->file_path());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), saved);
}

}  // namespace
}  // namespace quillmap

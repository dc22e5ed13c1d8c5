#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/app_menus.hpp"
#include "shell/menu_actions.hpp"
#include "shell/menu_model.hpp"
#include "shell/native_texts.hpp"
#include "shell/setup.hpp"
#include "shell/commands/opened_files_and_menus.hpp"
#include "shell/commands/recent.hpp"
#include "shell/shell_fixture.hpp"

namespace quillmap {
namespace {

using testing::describe_menu;
using testing::MenuEntry;

nlohmann::json update_recent(host::App& app, const std::vector<std::string>& folders,
                             const std::vector<std::string>& files) {
  const host::Payload payload = nlohmann::json{{"folders", folders}, {"files", files}};
  return shell::update_recent(app, host::CommandArgs("update_recent", payload));
}

nlohmann::json get_opened_files(host::App& app) {
  const host::Payload payload = nlohmann::json::object();
  return shell::get_opened_files(app, host::CommandArgs("get_opened_files", payload));
}

class MenusTest : public ::testing::Test {
 protected:
  // What the setup step does short of the display: the menus, their
  // actions and states.
  void SetUp() override {
    app_ = testing::build_shell_app({"quillmap"}, &recorder_);
    shell::set_ui_locale("en");
    menu_bar_ = std::make_unique<shell::MenuBar>(shell::build_menu_bar());
    shell::install_menu_actions(*app_);
    app_->manage(menu_bar_->menus);
    app_->manage(menu_bar_->recent);
  }

  GActionMap* actions() const { return G_ACTION_MAP(app_->gtk_application()); }
  GMenuModel* bar() const { return G_MENU_MODEL(menu_bar_->bar); }
  std::vector<MenuEntry> recent() const {
    return describe_menu(G_MENU_MODEL(app_->state<shell::RecentMenu>().menu), actions());
  }
  // The generation of the item ids of the Open Recent submenu.
  unsigned generation_of(const std::string& id) const { return std::stoul(id.substr(id.find_first_of("0123456789"))); }

  testing::EventRecorder* recorder_ = nullptr;
  std::unique_ptr<host::App> app_;
  std::unique_ptr<shell::MenuBar> menu_bar_;
};

TEST_F(MenusTest, MenuBarHasTheFiveSubmenusWithTheirEntries) {
  auto top = describe_menu(bar(), actions());
  std::vector<std::string> titles;
  for (auto& e : top) titles.push_back(e.label);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));

  auto file = describe_menu(testing::submenu_at(bar(), 0), actions());
  std::vector<MenuEntry> expected_file = {
      {"item", "open-file", "Open File...", true},
      {"item", "open-folder", "Open Folder...", true},
      {"submenu", "", "Open Recent", true},
      {"separator", "", "", true},
      {"item", "save", "Save", true},
      {"item", "save-as", "Save As...", true},
      {"separator", "", "", true},
      {"item", "close-tab", "Close Tab", true},
      {"item", "app.close-window", file[8].label, true},
  };
  EXPECT_EQ(file, expected_file);
  EXPECT_EQ(describe_menu(testing::submenu_at(bar(), 1), actions()).size(), 7u);
  auto view = describe_menu(testing::submenu_at(bar(), 2), actions());
  ASSERT_EQ(view.size(), 4u);
  EXPECT_EQ(view[0], (MenuEntry{"item", "toggle-explorer", "Toggle File Explorer", true}));
  EXPECT_EQ(view[3], (MenuEntry{"item", "toggle-presentation", "Toggle Presentation Mode", true}));
  EXPECT_EQ(describe_menu(testing::submenu_at(bar(), 3), actions()).size(), 4u);
  auto help = describe_menu(testing::submenu_at(bar(), 4), actions());
  ASSERT_EQ(help.size(), 4u);
  EXPECT_EQ(help[3], (MenuEntry{"item", "help-changelog", "What's New", true}));

  // The pop-ups are the same models as the bar's submenus.
  auto& menus = app_->state<shell::AppMenus>();
  EXPECT_EQ(G_MENU_MODEL(menus.file), testing::submenu_at(bar(), 0));
  EXPECT_EQ(G_MENU_MODEL(menus.help), testing::submenu_at(bar(), 4));

  // Open Recent starts with the disabled placeholder.
  EXPECT_EQ(recent(), (std::vector<MenuEntry>{{"item", "recent-empty", "No Recent Folders", false}}));
}

// True when an item of `model` or of its sections and submenus carries a
// shortcut of its own (the toolkit would bind it).
bool has_item_shortcut(GMenuModel* model) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    if (!testing::string_attribute(model, i, "accel").empty()) return true;
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      GMenuModel* inner = g_menu_model_get_item_link(model, i, link);
      if (!inner) continue;
      bool found = has_item_shortcut(inner);
      g_object_unref(inner);
      if (found) return true;
    }
  }
  return false;
}

TEST_F(MenusTest, OnlyTheFourShortcutsAreBound) {
  std::vector<std::pair<std::string, std::string>> shortcuts;
  for (const auto& s : shell::menu_shortcuts()) shortcuts.emplace_back(s.id, s.accel);
  EXPECT_EQ(shortcuts, (std::vector<std::pair<std::string, std::string>>{
                           {"open-file", "<Primary>o"},
                           {"open-folder", "<Primary><Shift>o"},
                           {"toggle-explorer", "<Primary>b"},
                           {"toggle-presentation", "<Primary><Shift>f"},
                       }));
  // The standard edit items carry none, so Ctrl+Z/C/V/X/A stay with the page.
  EXPECT_FALSE(has_item_shortcut(bar()));
}

TEST_F(MenusTest, ItemsReachThePageAsMenuEvents) {
  g_action_activate(g_action_map_lookup_action(actions(), "menu"), g_variant_new_string("toggle-editor"));
  ASSERT_FALSE(recorder_->events.empty());
  EXPECT_EQ(recorder_->events.back().kind, host::RunEventKind::MenuEvent);
  EXPECT_EQ(recorder_->events.back().label, "toggle-editor");
  EXPECT_FALSE(g_action_get_enabled(g_action_map_lookup_action(actions(), "unavailable")));
}

TEST_F(MenusTest, UpdateRecentRebuildsTheSubmenuWithANewGeneration) {
  update_recent(*app_, {"/home/u/a_b"}, {});
  auto first = recent();
  ASSERT_EQ(first.size(), 1u);
  unsigned g = generation_of(first[0].id);
  // Underscores are shown as they are, not taken as mnemonic marks.
  EXPECT_EQ(first[0], (MenuEntry{"item", "open-recent-folder-" + std::to_string(g) + "-0", "/home/u/a__b", true}));

  // Without the setup step the command does nothing and uses no generation.
  auto bare = testing::build_shell_app();
  EXPECT_EQ(update_recent(*bare, {"/x"}, {"/y"}), nullptr);

  update_recent(*app_, {"/f"}, {"/one.mmd", "/two.mmd"});
  const std::string g1 = std::to_string(g + 1);
  EXPECT_EQ(recent(), (std::vector<MenuEntry>{
                          {"item", "open-recent-folder-" + g1 + "-0", "/f", true},
                          {"separator", "", "", true},
                          {"item", "open-recent-file-" + g1 + "-0", "/one.mmd", true},
                          {"item", "open-recent-file-" + g1 + "-1", "/two.mmd", true},
                      }));

  update_recent(*app_, {}, {"/only.mmd"});
  EXPECT_EQ(recent(), (std::vector<MenuEntry>{
                          {"item", "open-recent-file-" + std::to_string(g + 2) + "-0", "/only.mmd", true}}));

  update_recent(*app_, {}, {});
  EXPECT_EQ(recent(), (std::vector<MenuEntry>{
                          {"item", "recent-empty-" + std::to_string(g + 3), "No Recent Items", false}}));
}

TEST_F(MenusTest, StartUpFilesAreAppendedInOrder) {
  testing::TempDir dir;
  std::string a = dir.file("first.mmd"), b = dir.file("second.RAVIVIZ"), c = dir.file("notes.txt");
  auto app = testing::build_shell_app({"quillmap", a, c, dir.path.string() + "/missing.mmd", b});
  shell::append_startup_files(*app);
  EXPECT_EQ(get_opened_files(*app), nlohmann::json({a, b}));
  EXPECT_EQ(get_opened_files(*app), nlohmann::json::array());
}

}  // namespace
}  // namespace quillmap

#include "shell/app_menus.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <atomic>
#include <utility>

#include "shell/native_texts.hpp"

namespace quillmap::shell {
namespace {

std::atomic<std::uint32_t> recent_generation{0};

// The toolkit's own translation of a label of a standard item.
std::string toolkit_label(const char* text) { return g_dgettext("gtk30", text); }

void append_item(GMenu* menu, const std::string& label, std::string_view action, std::string_view id) {
  GMenuItem* item = g_menu_item_new(label.c_str(), nullptr);
  std::string name = "app." + std::string(action);
  g_menu_item_set_action_and_target_value(item, name.c_str(), g_variant_new_string(std::string(id).c_str()));
  g_menu_append_item(menu, item);
  g_object_unref(item);
}

// An item of the program's own: label from the native texts, clicks reach
// the page with `id`.
void append_own(GMenu* menu, std::string_view key, std::string_view id) {
  append_item(menu, menu_label(translate_text(key)), kMenuAction, id);
}

// A standard item that the native side carries out itself.
void append_standard(GMenu* menu, const std::string& label, const char* action) {
  GMenuItem* item = g_menu_item_new(label.c_str(), (std::string("app.") + action).c_str());
  g_menu_append_item(menu, item);
  g_object_unref(item);
}

// Entries between separators are sections of the menu model.
GMenu* append_section(GMenu* menu) {
  GMenu* section = g_menu_new();
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
  g_object_unref(section);
  return section;
}

GMenu* append_submenu(GMenu* parent, std::string_view key) {
  GMenu* submenu = g_menu_new();
  g_menu_append_submenu(parent, menu_label(translate_text(key)).c_str(), G_MENU_MODEL(submenu));
  return submenu;  // the caller owns this reference
}

}  // namespace

AppMenus::~AppMenus() {
  for (GMenu* menu : {file, view, window, help})
    if (menu) g_object_unref(menu);
}

RecentMenu::~RecentMenu() {
  if (menu) g_object_unref(menu);
}

MenuBar::MenuBar(MenuBar&& other) noexcept
    : bar(std::exchange(other.bar, nullptr)), menus(std::move(other.menus)), recent(std::move(other.recent)) {}

MenuBar::~MenuBar() {
  if (bar) g_object_unref(bar);
}

std::string menu_label(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

std::uint32_t next_recent_generation() { return recent_generation.fetch_add(1); }

MenuBar build_menu_bar() {
  MenuBar result;
  result.menus = std::make_shared<AppMenus>();
  result.recent = std::make_shared<RecentMenu>();
  result.bar = g_menu_new();

  // Open Recent starts with a disabled placeholder until the page sends
  // its lists.
  GMenu* recent = g_menu_new();
  append_item(recent, menu_label(translate_text("menu_no_recent_folders")), kUnavailableAction, "recent-empty");
  result.recent->menu = recent;

  GMenu* file = append_submenu(result.bar, "menu_file");
  GMenu* open = append_section(file);
  append_own(open, "menu_open_file", "open-file");
  append_own(open, "menu_open_folder", "open-folder");
  g_menu_append_submenu(open, menu_label(translate_text("menu_open_recent")).c_str(), G_MENU_MODEL(recent));
  GMenu* save = append_section(file);
  append_own(save, "menu_save", "save");
  append_own(save, "menu_save_as", "save-as");
  GMenu* close = append_section(file);
  append_own(close, "menu_close_tab", "close-tab");
  append_standard(close, toolkit_label("_Close"), "close-window");
  result.menus->file = file;

  GMenu* edit = append_submenu(result.bar, "menu_edit");
  GMenu* history = append_section(edit);
  append_standard(history, toolkit_label("_Undo"), "undo");
  append_standard(history, toolkit_label("_Redo"), "redo");
  GMenu* clipboard = append_section(edit);
  append_standard(clipboard, toolkit_label("Cu_t"), "cut");
  append_standard(clipboard, toolkit_label("_Copy"), "copy");
  append_standard(clipboard, toolkit_label("_Paste"), "paste");
  append_standard(clipboard, toolkit_label("Select _All"), "select-all");
  g_object_unref(edit);  // the menu bar keeps it

  GMenu* view = append_submenu(result.bar, "menu_view");
  GMenu* panes = append_section(view);
  append_own(panes, "menu_toggle_explorer", "toggle-explorer");
  append_own(panes, "menu_toggle_editor", "toggle-editor");
  append_own(append_section(view), "menu_toggle_presentation", "toggle-presentation");
  result.menus->view = view;

  GMenu* window = append_submenu(result.bar, "menu_window");
  GMenu* size = append_section(window);
  append_standard(size, toolkit_label("Mi_nimize"), "minimize");
  append_standard(size, toolkit_label("Ma_ximize"), "maximize");
  append_standard(append_section(window), "Bring All to Front", "bring-all-to-front");
  result.menus->window = window;

  GMenu* help = append_submenu(result.bar, "menu_help");
  GMenu* links = append_section(help);
  append_own(links, "menu_github", "help-github");
  append_own(links, "menu_report_issue", "help-issue");
  append_own(append_section(help), "menu_whats_new", "help-changelog");
  result.menus->help = help;
  return result;
}

void fill_recent_menu(GMenu* recent, std::uint32_t generation, const std::vector<std::string>& folders,
                      const std::vector<std::string>& files) {
  g_menu_remove_all(recent);
  const std::string gen = std::to_string(generation);
  if (folders.empty() && files.empty()) {
    append_item(recent, menu_label(translate_text("menu_no_recent_items")), kUnavailableAction,
                "recent-empty-" + gen);
    return;
  }
  // Sections: the menu shows a separator only between two of them.
  if (!folders.empty()) {
    GMenu* section = append_section(recent);
    for (std::size_t i = 0; i < folders.size(); ++i)
      append_item(section, menu_label(folders[i]), kMenuAction, "open-recent-folder-" + gen + "-" + std::to_string(i));
  }
  if (!files.empty()) {
    GMenu* section = append_section(recent);
    for (std::size_t i = 0; i < files.size(); ++i)
      append_item(section, menu_label(files[i]), kMenuAction, "open-recent-file-" + gen + "-" + std::to_string(i));
  }
}

}  // namespace quillmap::shell

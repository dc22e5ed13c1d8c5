#pragma once

#include <gio/gio.h>

#include <ostream>
#include <string>
#include <vector>

namespace quillmap::testing {

// One entry of a menu as a user sees it: an item, a submenu or a
// separator (between two sections of the model).
struct MenuEntry {
  std::string kind;  // "item", "submenu" or "separator"
  std::string id;    // the item's target, or its action for standard items
  std::string label;
  bool enabled = true;
  bool operator==(const MenuEntry&) const = default;
  friend void PrintTo(const MenuEntry& e, std::ostream* os) {
    *os << "{" << e.kind << " " << e.id << " \"" << e.label << "\" " << (e.enabled ? "enabled" : "disabled") << "}";
  }
};

inline std::string string_attribute(GMenuModel* model, int i, const char* name) {
  gchar* value = nullptr;
  if (!g_menu_model_get_item_attribute(model, i, name, "s", &value)) return {};
  std::string out = value;
  g_free(value);
  return out;
}

inline void flatten(GMenuModel* model, GActionMap* actions, std::vector<MenuEntry>& out) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      if (!out.empty()) out.push_back({"separator", "", "", true});
      flatten(section, actions, out);
      g_object_unref(section);
      continue;
    }
    std::string label = string_attribute(model, i, G_MENU_ATTRIBUTE_LABEL);
    if (GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
      out.push_back({"submenu", "", label, true});
      g_object_unref(submenu);
      continue;
    }
    std::string action = string_attribute(model, i, G_MENU_ATTRIBUTE_ACTION);
    std::string target = string_attribute(model, i, G_MENU_ATTRIBUTE_TARGET);
    std::string name = action.starts_with("app.") ? action.substr(4) : action;
    GAction* found = actions ? g_action_map_lookup_action(actions, name.c_str()) : nullptr;
    bool enabled = found && g_action_get_enabled(found);
    out.push_back({"item", target.empty() ? action : target, label, enabled});
  }
}

// The entries of `model`, sections turned into separators.
inline std::vector<MenuEntry> describe_menu(GMenuModel* model, GActionMap* actions) {
  std::vector<MenuEntry> out;
  flatten(model, actions, out);
  return out;
}

// The submenu at `index` of `model`.
inline GMenuModel* submenu_at(GMenuModel* model, int index) {
  GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU);
  g_object_unref(submenu);  // the parent keeps it alive
  return submenu;
}

}  // namespace quillmap::testing

#pragma once

#include <string>
#include <vector>

#include "host/app.hpp"

namespace quillmap::shell {

// Adds the actions behind the native menus to the application: "menu"
// (the program's own items), the always-disabled "unavailable", and the
// standard edit and window items.
void install_menu_actions(host::App& app);

// A keyboard shortcut of a menu item, in the toolkit's accelerator form.
struct MenuShortcut {
  const char* id;
  const char* accel;
};

// The only native shortcuts: Ctrl+O, Ctrl+Shift+O, Ctrl+B and
// Ctrl+Shift+F. The editor owns every other key, Ctrl+Z/C/V/X/A among them.
const std::vector<MenuShortcut>& menu_shortcuts();

// Binds the shortcuts to their items. Needs the display.
void bind_menu_shortcuts(host::App& app);

// A menu item or its shortcut was activated: the page gets "menu" with
// the item's id.
void forward_menu_event(host::App& app, const std::string& id);

}  // namespace quillmap::shell

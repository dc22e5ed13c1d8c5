#pragma once

#include "shell/commands/handler.hpp"

namespace quillmap::shell {

// The files named at start-up that the page has not taken yet; each is
// handed over once.
nlohmann::json get_opened_files(host::App& app, const host::CommandArgs& args);

// Pops up the menu bar's submenu "menuId" (file, view, window, help) at
// page position ("x", "y") of the main window. Any other id, or no main
// window yet, does nothing.
nlohmann::json popup_submenu(host::App& app, const host::CommandArgs& args);

}  // namespace quillmap::shell

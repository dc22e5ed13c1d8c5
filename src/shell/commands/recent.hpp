#pragma once

#include "shell/commands/handler.hpp"

namespace quillmap::shell {

// Rebuilds the File > Open Recent submenu from "folders" and "files", most
// recent first. Without the menus (no setup step) it does nothing.
nlohmann::json update_recent(host::App& app, const host::CommandArgs& args);

}  // namespace quillmap::shell

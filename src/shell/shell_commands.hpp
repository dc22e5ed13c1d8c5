#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/app.hpp"

namespace quillmap::shell {

// The commands the native shell answers itself, on the main thread. Each
// returns its JSON result or throws CommandError.
nlohmann::json get_opened_files(host::App& app);
nlohmann::json popup_submenu(host::App& app, const std::string& menu_id, double x, double y);
nlohmann::json copy_image_to_clipboard(host::App& app, const std::string& png_base64);
nlohmann::json update_recent(host::App& app, const std::vector<std::string>& folders,
                             const std::vector<std::string>& files);

}  // namespace quillmap::shell

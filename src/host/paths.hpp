#pragma once

#include <string>

namespace quillmap::host {

// Per-user folders of the application named `identifier`, after the XDG
// base-directory rules ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME,
// else ~/.config, ~/.local/share, ~/.cache). Nothing is created.
std::string user_config_dir(const std::string& identifier);
std::string user_data_dir(const std::string& identifier);
std::string user_cache_dir(const std::string& identifier);

// The user's home folder, or empty when it cannot be determined.
std::string home_dir();

// The folder holding the running executable, or empty.
std::string executable_dir();

}  // namespace quillmap::host

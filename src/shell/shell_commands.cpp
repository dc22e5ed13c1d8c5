#include "shell/shell_commands.hpp"

#include "shell/command_error.hpp"
#include "shell/opened_files.hpp"

namespace quillmap::shell {

nlohmann::json get_opened_files(host::App& app) {
  auto& opened = app.state<OpenedFiles>();
  std::vector<std::string> taken;
  {
    std::lock_guard lock(opened.mutex);
    taken.swap(opened.paths);
  }
  return taken;
}

nlohmann::json popup_submenu(host::App&, const std::string&, double, double) { return nullptr; }

nlohmann::json copy_image_to_clipboard(host::App&, const std::string&) {
  throw CommandError("Not implemented yet: copy_image_to_clipboard");
}

nlohmann::json update_recent(host::App&, const std::vector<std::string>&, const std::vector<std::string>&) {
  return nullptr;
}

}  // namespace quillmap::shell

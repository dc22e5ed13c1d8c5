#include "shell/commands/recent.hpp"

#include <mutex>
#include <string>
#include <vector>

#include "shell/app_menus.hpp"

namespace quillmap::shell {

nlohmann::json update_recent(host::App& app, const host::CommandArgs& args) {
  const std::vector<std::string> folders = args.text_list("folders");
  const std::vector<std::string> files = args.text_list("files");
  RecentMenu* recent = app.try_state<RecentMenu>();
  if (!recent) return nullptr;
  std::lock_guard lock(recent->mutex);
  fill_recent_menu(recent->menu, next_recent_generation(), folders, files);
  return nullptr;
}

}  // namespace quillmap::shell

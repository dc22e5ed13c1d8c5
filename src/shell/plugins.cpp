#include "shell/plugins.hpp"

#include <string>
#include <vector>

#include "config/capabilities.hpp"
#include "config/updater_settings.hpp"
#include "host/plugins/app_info.hpp"
#include "host/plugins/dialog.hpp"
#include "host/plugins/event.hpp"
#include "host/plugins/fs.hpp"
#include "host/plugins/opener.hpp"
#include "host/plugins/os.hpp"
#include "host/plugins/path.hpp"
#include "host/plugins/process.hpp"
#include "host/plugins/shell.hpp"
#include "host/plugins/single_instance.hpp"
#include "host/plugins/updater.hpp"
#include "host/plugins/window.hpp"
#include "host/plugins/window_state.hpp"
#include "shell/file_arguments.hpp"
#include "shell/navigation_guard.hpp"

namespace quillmap::shell {

std::vector<std::unique_ptr<host::Plugin>> program_plugins() {
  std::vector<std::unique_ptr<host::Plugin>> plugins;
  const config::FsScopePatterns scope = config::fs_scope_patterns();
  auto fs = std::make_unique<host::FsPlugin>(scope.allow, scope.deny);
  auto events = std::make_unique<host::EventPlugin>();
  auto process = std::make_unique<host::ProcessPlugin>();
  // The plugins live as long as the application and meet only here. What
  // the user picks in a dialog or drops on the window, the page may read
  // and write; the opener reveals only what the page may reach; a window
  // asks the page before closing when the page listens; an installed update
  // restarts the program as the page's restart does.
  const host::PathsPicked picked = [files = fs.get()](const std::vector<std::string>& paths) {
    files->allow_picked(paths);
  };
  host::PathCheck reachable = [files = fs.get()](const std::string& path) { return files->reachable(path); };
  host::WindowPlugin::ListenerCheck listens = [pages = events.get()](const std::string& label,
                                                                    const std::string& event) {
    return pages->has_listener(label, event);
  };
  plugins.push_back(std::make_unique<host::SingleInstancePlugin>(handle_second_instance));
  plugins.push_back(std::make_unique<host::DialogPlugin>(picked));
  plugins.push_back(std::move(fs));
  plugins.push_back(std::make_unique<host::ShellPlugin>());
  plugins.push_back(std::make_unique<host::UpdaterPlugin>(
      config::updater_settings(), [restarter = process.get()](host::App& app) { restarter->restart(app); }));
  plugins.push_back(std::make_unique<host::OsPlugin>());
  plugins.push_back(std::make_unique<host::OpenerPlugin>(std::move(reachable)));
  plugins.push_back(std::move(process));
  plugins.push_back(std::make_unique<host::WindowStatePlugin>());
  plugins.push_back(std::make_unique<NavigationGuardPlugin>());
  // The host's own core plugins for the page.
  plugins.push_back(std::make_unique<host::AppInfoPlugin>());
  plugins.push_back(std::make_unique<host::PathPlugin>());
  plugins.push_back(std::make_unique<host::WindowPlugin>(picked, std::move(listens)));
  plugins.push_back(std::move(events));
  return plugins;
}

}  // namespace quillmap::shell

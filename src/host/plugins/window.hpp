#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin.hpp"

namespace quillmap::host {

// The page's own window ("plugin:window|..."): minimize, maximize, full
// screen, close and destroy, dragging by the page's title bar, and state
// queries. The window sends its page "window-resized" with its new size,
// and, when the page listens to it, "window-close-requested" instead of
// closing: the page then destroys the window itself unless it keeps it
// open. Elements marked `data-quillmap-drag-region` drag the window when
// pressed and maximize or restore it on a double click.
class WindowPlugin : public Plugin {
 public:
  WindowPlugin();
  ~WindowPlugin() override;

  std::string_view name() const override { return "window"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  void on_run_event(App& app, const RunEvent& event) override;
  std::vector<PageScript> page_scripts() const override;

  struct Tracker;

 private:
  std::map<std::string, std::unique_ptr<Tracker>> trackers_;
};

}  // namespace quillmap::host

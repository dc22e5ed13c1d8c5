#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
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
// open. Elements marked `data-{channel}-drag-region` drag the window when
// pressed and maximize or restore it on a double click. Files dropped on
// the window reach its page as "drag-drop" events (see file_drop.hpp),
// their paths going to `on_dropped` first. `listens` tells whether the page
// of a window listens to an event; without it no page does.
class WindowPlugin : public Plugin {
 public:
  using ListenerCheck = std::function<bool(const std::string& label, const std::string& event)>;
  explicit WindowPlugin(PathsPicked on_dropped = {}, ListenerCheck listens = {});
  ~WindowPlugin() override;

  std::string_view name() const override { return "window"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "activity_name", "available_monitors", "close", "create", "current_monitor",
      "cursor_position", "destroy", "get_all_windows", "inner_position", "inner_size",
      "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
      "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point",
      "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier",
      "set_fullscreen", "start_dragging", "theme", "title", "toggle_maximize",
  };
  void on_run_event(App& app, const RunEvent& event) override;
  std::vector<PageScript> page_scripts(const PageNames& names) const override;

  struct Tracker;

 private:
  std::map<std::string, std::unique_ptr<Tracker>> trackers_;
  PathsPicked on_dropped_;
  ListenerCheck listens_;
};

}  // namespace quillmap::host

#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/plugin.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quillmap::host {

// The kinds of window state, as bits of the commands' `flags`.
enum StateFlags : unsigned {
  kStateSize = 1,
  kStatePosition = 2,
  kStateMaximized = 4,
  kStateVisible = 8,
  kStateDecorations = 16,
  kStateFullscreen = 32,
  kStateAll = 63,
};

// The remembered state of one window. Size and position are those of the
// window in its normal (not maximized, not full-screen) state.
struct WindowState {
  int width = 0, height = 0;
  int x = 0, y = 0;
  bool has_position = false;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// The file's JSON form: an object keyed by window label. Entries that are
// not objects are skipped; missing members keep their defaults.
nlohmann::ordered_json window_states_to_json(const WindowStates& states);
WindowStates window_states_from_json(const nlohmann::json& json);

// Remembers every window's size, position, maximized, visible, decorations
// and full-screen state in a file of the application's configuration
// folder, and restores it when the window is created. The state is kept
// up to date while the window lives and written when it goes away and at
// exit. Commands: "filename", "save_window_state", "restore_state".
class WindowStatePlugin : public Plugin {
 public:
  explicit WindowStatePlugin(std::string filename = ".window-state.json");

  std::string_view name() const override { return "window-state"; }
  void initialize(App& app) override;
  void on_run_event(App& app, const RunEvent& event) override;
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "filename", "restore_state", "save_window_state",
  };

  const std::string& file_path() const { return path_; }

 private:
  struct Tracker;
  void track(GtkWindow* window, const std::string& label);
  void restore(GtkWindow* window, const std::string& label, unsigned flags);
  void save(App& app);

  App* app_ = nullptr;
  std::string filename_;
  std::string path_;
  WindowStates states_;
};

}  // namespace quillmap::host

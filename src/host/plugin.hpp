#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/context.hpp"
#include "host/invoke.hpp"

namespace quillmap::host {

class App;
class Window;

// Events the host's event loop reports, in the order they can occur.
enum class RunEventKind {
  Ready,          // the windows exist and the setup step ran
  WindowCreated,  // a window was created (label in `label`)
  WindowClosed,   // a window was destroyed (label in `label`)
  MenuEvent,      // a native menu item was activated (id in `label`)
  ExitRequested,  // the last window went away
  Exit,           // the event loop is about to end
};

struct RunEvent {
  RunEventKind kind;
  std::string label;
};

// Tells whoever listens that the user picked `paths` (absolute, as picked)
// in a native dialog or by dropping them on a window. Main thread.
using PathsPicked = std::function<void(const std::vector<std::string>& paths)>;

// A page script a plugin injects into the main frame of every page of the
// asset origin. It reaches the host as the page does: by window messages
// tagged with the channel's name (see `PageNames`).
struct PageScript {
  std::string source;
  bool at_document_start = false;
};

// A host plugin. Plugins are initialised in registration order when the
// application is built, see every run event before the application's own
// callback, and answer the commands addressed "plugin:NAME|COMMAND".
class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const = 0;

  // Called once while the application is built. Throwing fails the build.
  virtual void initialize(App& /*app*/) {}

  // Runs plugin command `command` ("read_text_file") of `call`. Returns
  // false when the plugin has no such command.
  virtual bool handle_command(App& /*app*/, std::string_view /*command*/, Invoke& /*call*/) {
    return false;
  }

  // The names of the commands handle_command answers, so that a list of
  // grants can be checked against what is built.
  virtual std::span<const std::string_view> commands() const { return {}; }

  virtual void on_run_event(App& /*app*/, const RunEvent& /*event*/) {}

  // A second launch handed over its arguments and working directory.
  virtual void on_second_instance(App& /*app*/, const std::vector<std::string>& /*args*/,
                                  const std::string& /*cwd*/) {}

  // A navigation of `window` to `url` is about to happen in its main frame
  // or a new window; returning false cancels it.
  virtual bool on_navigation(App& /*app*/, Window& /*window*/, const std::string& /*url*/) {
    return true;
  }

  virtual std::vector<PageScript> page_scripts(const PageNames& /*names*/) const { return {}; }
};

}  // namespace quillmap::host

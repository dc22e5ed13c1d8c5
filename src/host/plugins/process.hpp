#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/plugin.hpp"

namespace quillmap::host {

// Restarting the application for the page ("plugin:process|restart"): a
// helper process waits until the application has exited as usual and then
// starts the same executable again with the same arguments.
class ProcessPlugin : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  void initialize(App& app) override;
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "restart",
  };

  // Ends the application (after `before_exit`) and starts its executable
  // again; returns the reason when that cannot be done, and the
  // application keeps running. Main thread only.
  std::optional<std::string> restart(App& app, const std::function<void()>& before_exit = {});

 private:
  std::string executable_;
  bool restarting_ = false;
};

}  // namespace quillmap::host

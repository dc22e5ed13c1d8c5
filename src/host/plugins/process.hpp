#pragma once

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

 private:
  std::string executable_;
  bool restarting_ = false;
};

}  // namespace quillmap::host

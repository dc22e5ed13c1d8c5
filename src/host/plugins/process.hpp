#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/plugin.hpp"

namespace quillmap::host {

// Restarting the application for the page ("plugin:process|restart"): the
// application exits as usual, and when the process ends it starts the
// same executable again with the same arguments in its place.
class ProcessPlugin : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  void initialize(App& app) override;
  bool handle_command(App& app, std::string_view command, Invoke& call) override;

 private:
  std::string executable_;
};

}  // namespace quillmap::host

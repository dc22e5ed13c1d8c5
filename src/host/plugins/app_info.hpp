#pragma once

#include <span>
#include <string_view>

#include "host/plugin.hpp"

namespace quillmap::host {

// The application's identity for the page ("plugin:app|..."): name,
// version, identifier, the host's version, bundle type (null: not known
// from an installer) and whether several windows are possible.
class AppInfoPlugin : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "bundle_type", "host_version", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version",
  };
};

}  // namespace quillmap::host

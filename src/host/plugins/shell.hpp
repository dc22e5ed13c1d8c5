#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin.hpp"

namespace quillmap::host {

// Opens web, mail and telephone addresses with the system's handler for
// the page ("plugin:shell|open"), and catches clicks on links that would
// open a new browsing context so that they go there too.
class ShellPlugin : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "open",
  };
  std::vector<PageScript> page_scripts(const PageNames& names) const override;

  // The open command's address check: "mailto:", "tel:", "http://" or
  // "https://", a word character, then at least one more character.
  static bool may_open(const std::string& address);
};

}  // namespace quillmap::host

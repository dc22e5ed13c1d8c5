#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin.hpp"

namespace quillmap::host {

// Opens addresses and files with the system's handlers and shows files in
// the file manager: "open_url", "open_path", "reveal_item_in_dir" (held
// to the file-system plugin's scope, "forbidden path: {path}"). Its
// page script sends Ctrl- and Shift-clicks on web, mail and telephone links
// to "open_url" (which the grants may refuse).
class OpenerPlugin : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "open_path", "open_url", "reveal_item_in_dir",
  };
  std::vector<PageScript> page_scripts(const PageNames& names) const override;
};

}  // namespace quillmap::host

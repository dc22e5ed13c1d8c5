#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/plugin.hpp"

namespace quillmap::host {

// The canonical form of a path the page may reach; throws
// std::runtime_error "forbidden path: {path}" for one it may not.
using PathCheck = std::function<std::string(const std::string& path)>;

// Opens addresses and files with the system's handlers and shows files in
// the file manager: "open_url", "open_path", "reveal_item_in_dir" (held
// to `reachable`: without it nothing may be revealed). Its page script
// sends Ctrl- and Shift-clicks on web, mail and telephone links to
// "open_url" (which the grants may refuse).
class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(PathCheck reachable = {}) : reachable_(std::move(reachable)) {}

  std::string_view name() const override { return "opener"; }
  bool handle_command(App& app, std::string_view command, Invoke& call) override;
  std::span<const std::string_view> commands() const override { return kCommands; }
  static constexpr std::string_view kCommands[] = {
      "open_path", "open_url", "reveal_item_in_dir",
  };
  std::vector<PageScript> page_scripts(const PageNames& names) const override;

 private:
  PathCheck reachable_;
};

}  // namespace quillmap::host
